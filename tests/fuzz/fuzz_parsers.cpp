// libFuzzer targets for every parser that reads outside input, in one program; the
// environment variable TONVIX_FUZZ_TARGET names the one to run:
//   attr       attribute strings (JsonAttr)
//   ui         UI description loading, its "@enum" table, scene list and sensor list
//   iq         IQ file loading and checking (NewIQ for each listed scene, NewIQFirstScene)
//              into a model that holds the test description, then a save
//   reply      board replies applied to the model (getJsonParam, getJsonParamForNoGroupParam)
//   pointer    JSON pointers: resolving (JsonPointer, IQModel::findNode) and escaping
//   boardsim   board-sim's request side: get answers and patches on its document
//   logconf    logging properties and conversion patterns
//   configini  the INI settings reader with the keys the program reads
// Each keeps the invariants its callers rely on (a refused input changes nothing);
// a broken one aborts.
#include "BoardDocument.h"
#include "CJsonHelpers.h"
#include "IQModel.h"
#include "JsonAttr.h"
#include "JsonParser.h"
#include "JsonPointer.h"
#include "log4qt/Logger.h"
#include "log4qt/PatternFormatter.h"
#include "log4qt/PropertyConfigurator.h"

#include "cJSON.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Aborting turns each broken invariant into a crash that libFuzzer records.
void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Drops every Qt message so the parsers' warnings do not flood the fuzzer's output.
void silence(QtMsgType, const QMessageLogContext &, const QString &) {}

// Chosen once in LLVMFuzzerInitialize from the environment; LLVMFuzzerTestOneInput maps each value
// to one fuzz function.
enum class Target { Attr, Ui, Iq, Reply, Pointer, BoardSim, LogConf, ConfigIni };
Target gTarget = Target::Attr;
// Also the current directory for the run, so files written by relative path land inside it.
std::unique_ptr<QTemporaryDir> gDir;
QByteArray gDescription; // the test description, for the targets that need a model

// The loaders under test read from a path, so the input is written to a file of that name,
// replacing the previous input's file.
QString writeInput(const char *name, const uint8_t *data, size_t size)
{
    const QString path = gDir->filePath(QLatin1String(name));
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(reinterpret_cast<const char *>(data), qint64(size));
    return path;
}

void fuzzAttr(const uint8_t *data, size_t size)
{
    // The input becomes the string value of key "@x", and JsonAttr is handed that string item, the
    // object's first child.
    CJsonHelpers::Ptr holder(cJSON_CreateObject());
    const QByteArray text(reinterpret_cast<const char *>(data), int(size));
    cJSON_AddStringToObject(holder.get(), "@x", text.constData()); // stops at a NUL, as a file's would
    const JsonAttr attr(holder->child);
    // Whatever the text, rows and cols never go negative; the accessors only have to return
    // without crashing.
    check(attr.rows >= 0 && attr.cols >= 0);
    (void)attr.type();
    (void)attr.alias();
    (void)attr.enumDefault();
}

void fuzzUi(const uint8_t *data, size_t size)
{
    const QString file = writeInput("ui.json", data, size);
    IQModel model;
    JsonParser parser(&model);
    // A load either succeeds with no error text, or fails with error text and leaves the model
    // empty: no document and no path map.
    if (parser.loadUIFile(file)) {
        check(parser.lastError().isEmpty());
        (void)model.fillModuleTree();
        (void)JsonParser::parseEnumTable(model.document);
    } else {
        check(!parser.lastError().isEmpty());
        check(!model.document && model.pathMap.isEmpty());
    }
    QString why;
    // Parsed again on its own: either a document comes back or why is filled; listScenes is called
    // even when doc is null.
    CJsonHelpers::Ptr doc = JsonParser::parseFile(file, &why);
    check(doc || !why.isEmpty());
    (void)JsonParser::listScenes(doc.get());
    (void)JsonParser::listSensors(file);
}

// Builds a fresh model from the copied description on each call, so every input starts from the
// same state; the load must succeed.
std::unique_ptr<IQModel> describedModel()
{
    auto model = std::make_unique<IQModel>();
    JsonParser parser(model.get());
    check(parser.loadUIFile(gDir->filePath(QStringLiteral("description.json"))));
    return model;
}

void fuzzIq(const uint8_t *data, size_t size)
{
    const QString file = writeInput("iq.json", data, size);
    std::unique_ptr<IQModel> model = describedModel();
    JsonParser parser(model.get());
    QString why;
    CJsonHelpers::Ptr doc = JsonParser::parseFile(file, &why);
    QStringList scenes;
    // Scene paths are the values of every map listScenes returns, plus the default first sub
    // scene; at most four of them are tried per input.
    for (const auto &map : JsonParser::listScenes(doc.get()))
        scenes += map.values();
    scenes += QStringLiteral("/main_scene/0/sub_scene/0");
    for (const QString &scene : scenes.mid(0, 4)) {
        const QByteArray before = CJsonHelpers::print(model->document, false);
        const bool wasLoaded = model->iqLoaded;
        // A refused NewIQ must leave the printed document and iqLoaded exactly as they were.
        if (!parser.NewIQ(file, scene)) {
            check(CJsonHelpers::print(model->document, false) == before); // refused: nothing changed
            check(model->iqLoaded == wasLoaded);
        }
    }
    // Saving only happens once a scene is loaded and has a path; the file goes to the temporary
    // folder.
    parser.NewIQFirstScene(file);
    if (model->iqLoaded && !model->scenePath.isEmpty())
        model->saveIQFile(gDir->filePath(QStringLiteral("saved.json")));
}

void fuzzReply(const uint8_t *data, size_t size)
{
    std::unique_ptr<IQModel> model = describedModel();
    JsonParser parser(model.get());
    const QByteArray reply(reinterpret_cast<const char *>(data), int(size));
    const QByteArray before = CJsonHelpers::print(model->document, false);
    // Only a refusal whose error mentions "does not fit" is checked to leave the document
    // unchanged; other failures are not checked.
    if (!parser.getJsonParam(reply) && parser.lastError().contains(QLatin1String("does not fit")))
        check(CJsonHelpers::print(model->document, false) == before);
    parser.getJsonParamForNoGroupParam(reply);
}

// The input splits at its first newline: the text before is the pointer and the rest is parsed as
// JSON; with no newline the whole input is the pointer and a fixed document is used, holding an
// array, a key with '~' and '/' and an empty key.
void fuzzPointer(const uint8_t *data, size_t size)
{
    const QByteArray all(reinterpret_cast<const char *>(data), int(size));
    const int newline = all.indexOf('\n');
    const QString pointer = QString::fromUtf8(newline < 0 ? all : all.left(newline));
    CJsonHelpers::Ptr doc(newline < 0 ? cJSON_Parse(R"({"a":[{"b":1}],"c~/d":{"":2}})")
                                      : cJSON_ParseWithLength(all.constData() + newline + 1, size_t(all.size() - newline - 1)));
    (void)JsonPointer::resolve(doc.get(), pointer);
    (void)IQModel::findNode(pointer, doc.get());
    // Escaping then unescaping any text must give back the same text.
    const QString token = JsonPointer::escapeToken(pointer);
    check(JsonPointer::unescapeToken(token) == pointer);
    (void)IQModel::arrayIndexOf(pointer);
}

// One document per process, loaded from a small written fixture on first use, so patches accepted
// for earlier inputs stay in place for later ones.
BoardDocument &boardDocument()
{
    static BoardDocument document;
    static bool loaded = false;
    if (!loaded) {
        QString error;
        QFile f(gDir->filePath(QStringLiteral("board.json")));
        f.open(QIODevice::WriteOnly);
        f.write(R"({"main_scene":[{"name":"n","sub_scene":[{"name":"d","scene_isp21":{
                  "ae":{"Gain":16,"Mode":"AUTO","Curve":[1,2,3]}}}]}],
                  "sensor_calib":{"resolution":{"width":1920}},"uapi":[{"x":1}]})");
        f.close();
        // The scene path names the fixture's only sub scene, so the load must succeed.
        check(document.load(f.fileName(), QStringLiteral("/main_scene/0/sub_scene/0"), &error));
        loaded = true;
    }
    return document;
}

void fuzzBoardSim(const uint8_t *data, size_t size)
{
    BoardDocument &document = boardDocument();
    const QByteArray payload(reinterpret_cast<const char *>(data), int(size));
    QByteArray answer;
    QStringList paths;
    QStringList missing;
    // When a get request is accepted, its answer must parse as a JSON array.
    if (document.answerGet(payload, &answer, &paths, &missing, 1 << 20)) {
        CJsonHelpers::Ptr parsed(cJSON_ParseWithLength(answer.constData(), size_t(answer.size())));
        check(parsed && cJSON_IsArray(parsed.get()));
    }
    (void)BoardDocument::describePatch(payload);
    QString error;
    // The whole document is read through a get of the empty path before and after the patch; a
    // refused patch must leave both reads identical.
    QByteArray before;
    document.answerGet(R"([{"op":"get","path":""}])", &before, &paths, &missing);
    if (!document.applyPatch(payload, &error)) {
        QByteArray after;
        document.answerGet(R"([{"op":"get","path":""}])", &after, &paths, &missing);
        check(after == before); // all or nothing
    }
    // The root stays a document that answers.
    QByteArray root;
    // Whatever the patch did, a get of the root must still succeed.
    check(document.answerGet(R"([{"op":"get","path":""}])", &root, &paths, &missing));
}

void fuzzLogConf(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), int(size));
    // The appenders' files go to the temporary folder: the run happens there.
    Log4Qt::PropertyConfigurator::configureFromText(text);
    Log4Qt::Logger::logger("File")->debug(QStringLiteral("fuzz"));
    Log4Qt::PropertyConfigurator::resetConfiguration();
    Log4Qt::LoggingEvent event;
    event.message = QStringLiteral("m");
    event.loggerName = QStringLiteral("File");
    // The first 256 bytes also serve as a conversion pattern, used to format a fixed event.
    const Log4Qt::PatternFormatter formatter(QString::fromUtf8(text.left(256)));
    (void)formatter.format(event);
}

void fuzzConfigIni(const uint8_t *data, size_t size)
{
    const QString file = writeInput("config.ini", data, size);
    QSettings settings(file, QSettings::IniFormat);
    // The count is clamped to 0..64 before looping; for example PlatformCount=3 with
    // Platform0=Board reads Board/Name and Board/UIFilePath for the first entry.
    const int count = settings.value(QStringLiteral("PlatformSettings/PlatformCount")).toInt();
    for (int d = 0; d < qBound(0, count, 64); ++d) {
        const QString group = settings.value(QStringLiteral("PlatformSettings/Platform%1").arg(d)).toString();
        (void)settings.value(group + QStringLiteral("/Name")).toString();
        (void)settings.value(group + QStringLiteral("/UIFilePath")).toString();
    }
    (void)settings.value(QStringLiteral("NetworkConfig/IP")).toString();
    (void)settings.value(QStringLiteral("NetworkConfig/PORT")).toString().toUInt();
    (void)settings.value(QStringLiteral("FirstRunConfig/FirstRun")).toString();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    qInstallMessageHandler(silence);
    // An unset or unknown name ends the process with status 2 before any input runs.
    const QByteArray name = qgetenv("TONVIX_FUZZ_TARGET");
    static const std::pair<const char *, Target> names[] = {
        {"attr", Target::Attr},       {"ui", Target::Ui},           {"iq", Target::Iq},
        {"reply", Target::Reply},     {"pointer", Target::Pointer}, {"boardsim", Target::BoardSim},
        {"logconf", Target::LogConf}, {"configini", Target::ConfigIni}};
    bool known = false;
    for (const auto &[text, target] : names) {
        if (name == text) {
            gTarget = target;
            known = true;
        }
    }
    if (!known) {
        std::fprintf(stderr, "TONVIX_FUZZ_TARGET must name a target (attr, ui, iq, reply, pointer, boardsim, logconf, configini)\n");
        std::exit(2);
    }
    gDir = std::make_unique<QTemporaryDir>();
    check(gDir->isValid());
    // Files the code under test writes by relative path land in the temporary folder.
    QDir::setCurrent(gDir->path()); // patch dumps and log files land here
    // The description fixture is read once and copied into the temporary folder, where
    // describedModel loads it; the copy must be written in full.
    QFile description(QStringLiteral(TONVIX_FIXTURES "/model/ui_isp21.json"));
    check(description.open(QIODevice::ReadOnly));
    gDescription = description.readAll();
    QFile copy(gDir->filePath(QStringLiteral("description.json")));
    check(copy.open(QIODevice::WriteOnly) && copy.write(gDescription) == gDescription.size());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    switch (gTarget) {
    case Target::Attr: fuzzAttr(data, size); break;
    case Target::Ui: fuzzUi(data, size); break;
    case Target::Iq: fuzzIq(data, size); break;
    case Target::Reply: fuzzReply(data, size); break;
    case Target::Pointer: fuzzPointer(data, size); break;
    case Target::BoardSim: fuzzBoardSim(data, size); break;
    case Target::LogConf: fuzzLogConf(data, size); break;
    case Target::ConfigIni: fuzzConfigIni(data, size); break;
    }
    return 0;
}
