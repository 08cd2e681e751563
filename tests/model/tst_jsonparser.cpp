/*
 * Drives JsonParser against an IQModel using two fixture files: ui_isp21.json, a description, and
 * iq_isp21.json, which holds values grouped into scenes. Many tests load a copy with one substring
 * replaced through ModelFixture::variant. The tests keep a fixed order. loadUIFile must run first
 * to build the document, root group and path map. NewIQ or NewIQFirstScene then fills values from
 * a scene, and getJsonParam or getJsonParamForNoGroupParam apply replies written as arrays of
 * path/value objects. Failure cases check that lastError holds the message and that the printed
 * document is unchanged. Static helpers for enum tables, scene lists and sensor lists are tested
 * without a model.
 */
#include "MessageLog.h"
#include "ModelFixture.h"

#include <QTest>

using namespace ModelFixture;

class TestJsonParser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void loadUIDescription();
    void loadWithoutUapi();
    void fixedStringArrayReplyKeepsShape();
    void badUIDescription_data();
    void badUIDescription();
    void enumTable();
    void scenes();
    void loadScene();
    void badIQFile_data();
    void badIQFile();
    void secondFileReplacesFirst();
    void firstScene();
    void reply_data();
    void reply();
    void replyErrors_data();
    void replyErrors();
    void noGroupReply();
    void dynamicArrayReply_data();
    void dynamicArrayReply();
    void sensorList();

private:
    // Temporary directory that initTestCase makes current, so relative paths used during the run
    // resolve inside it.
    QTemporaryDir mDir;
};

void TestJsonParser::initTestCase()
{
    // A failure in initTestCase stops the run before any other test, because all of them rely on
    // this directory.
    QVERIFY(mDir.isValid());
    QDir::setCurrent(mDir.path());
}

// Loading the description alone fills the model with its default values. iqLoaded stays false
// until an IQ file is applied.
void TestJsonParser::loadUIDescription()
{
    IQModel model;
    JsonParser parser(&model);
    MessageLog log;
    QVERIFY(parser.loadUIFile(path("ui_isp21.json")));
    QVERIFY(parser.lastError().isEmpty());
    QVERIFY(model.rootGroup);
    QCOMPARE(QByteArray(model.rootGroup->root->string), QByteArray("scene_isp21"));
    // The fixture places an element at the top level. Loading logs this message and leaves that
    // element out of the model instead of failing.
    QVERIFY(log.lines().contains(QStringLiteral("element can not be at the top layer!")));
    QVERIFY(!model.getObject(QStringLiteral("/top_u8")));

    IQElement *gain = model.getElement(QStringLiteral("/ae/Gain"));
    QVERIFY(gain);
    QCOMPARE(gain->uintValue(), 16u);
    QCOMPARE(gain->attr.alias(), QStringLiteral("Gain"));
    QCOMPARE(model.getElement(QStringLiteral("/ae/Mode"))->stringValue(), QStringLiteral("AUTO")); // default written
    // Curve_len stays in the JSON tree but has no model object, so a member can be kept as data
    // only.
    QVERIFY(!model.getObject(QStringLiteral("/ae/Setting/Curve_len")));
    QVERIFY(model.findNode(QStringLiteral("/ae/Setting/Curve_len"), model.rootGroup->root));
    QVERIFY(!model.findNode(QStringLiteral("/ae/@Gain"), model.rootGroup->root)); // attributes detached

    // The table list keeps one entity, and its JSON array also holds one entry.
    IQGroupArray *tables = model.getGroupArray(QStringLiteral("/lsc/tables"));
    QVERIFY(tables);
    QCOMPARE(tables->entityCount(), 1);
    QCOMPARE(cJSON_GetArraySize(model.findNode(QStringLiteral("/lsc/tables"), model.rootGroup->root)), 1);
    QVERIFY(model.getElement(QStringLiteral("/lsc/tables/0/data")));

    QVERIFY(model.getGroup(QStringLiteral("/sensor_calib/resolution")));
    QVERIFY(model.getElement(QStringLiteral("/uapi/0/ae_uapi/manual")));
    QVERIFY(model.getElement(QStringLiteral("/sys_static_cfg/algoSwitch/enable")));
    // uapiNode points into the full document at /uapi/0, which lies outside rootGroup->root. The
    // group for it is named "uapi0".
    QCOMPARE(model.uapiNode, model.findNode(QStringLiteral("/uapi/0"), model.document));
    QCOMPARE(model.getGroup(QStringLiteral("/uapi/0"))->name(), QStringLiteral("uapi0"));
    QVERIFY(!model.iqLoaded);
}

void TestJsonParser::loadWithoutUapi()
{
    QTemporaryDir dir;
    // Renaming the "uapi" key removes that part. Loading still succeeds, uapiNode stays null and
    // other parts such as sys_static_cfg still load.
    const QString file = variant(dir, "ui_isp21.json", "ui.json", "\"uapi\"", "\"not_uapi\"");
    IQModel model;
    JsonParser parser(&model);
    QVERIFY(parser.loadUIFile(file));
    QVERIFY(!model.getObject(QStringLiteral("/uapi/0")));
    QVERIFY(!model.uapiNode);
    QVERIFY(model.getObject(QStringLiteral("/sys_static_cfg")));
}

void TestJsonParser::fixedStringArrayReplyKeepsShape()
{
    QTemporaryDir dir;
    // Replaces the scalar Name with a 2 x 2 string array. A reply with four strings must replace
    // the values without changing rows or cols.
    const QString file = variant(dir, "ui_isp21.json", "ui.json", "\"Name\": \"first\", \"@Name\": \"alias='Name' type='string'\"",
                                 "\"Name\": [\"a\", \"b\", \"c\", \"d\"], \"@Name\": \"alias='Name' type='string' size='[2,2]'\"");
    IQModel model;
    JsonParser parser(&model);
    QVERIFY2(parser.loadUIFile(file), qPrintable(parser.lastError()));
    QVERIFY2(parser.getJsonParam(R"([{"path":"/ae/Name","value":["w","x","y","z"]}])"), qPrintable(parser.lastError()));
    IQElement *e = model.getElement("/ae/Name");
    QVERIFY(e);
    QCOMPARE(e->stringList(), (QStringList{"w", "x", "y", "z"}));
    QCOMPARE(e->attr.rows, 2);
    QCOMPARE(e->attr.cols, 2);
}

// Each row corrupts one substring of the copied description. The row with an empty from points at
// a file that does not exist, and this gives the same message as JSON that cannot be parsed.
void TestJsonParser::badUIDescription_data()
{
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<QString>("message");
    QTest::newRow("not JSON") << QByteArray("\"main_scene\": [{") << QByteArray("\"main_scene\" [{")
                              << "Can not parse the UI file";
    QTest::newRow("no scene group") << QByteArray("\"scene_isp21\"") << QByteArray("\"scene_x\"")
                                    << "has no scene group";
    // A value must match its attribute: a quoted number where a u16 is declared fails.
    QTest::newRow("type disagrees") << QByteArray("\"Gain\": 16") << QByteArray("\"Gain\": \"16\"")
                                    << "/ae/Gain: a number was expected";
    // Two values where four are declared are refused, and the message gives both counts.
    QTest::newRow("array too short") << QByteArray("\"Tbl\": [1, 2, 3, 4]") << QByteArray("\"Tbl\": [1, 2]")
                                     << "/ae/Tbl: the array holds 2 values, 4 are declared";
    QTest::newRow("missing file") << QByteArray() << QByteArray() << "Can not parse the UI file";
}

// After any failure the model must be empty, with no document, root group, path map or module
// tree. The model's lastError must equal the parser's.
void TestJsonParser::badUIDescription()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString file = from.isEmpty() ? dir.filePath("missing.json") : variant(dir, "ui_isp21.json", "ui.json", from, to);
    IQModel model;
    JsonParser parser(&model);
    QVERIFY(!parser.loadUIFile(file));
    QVERIFY2(parser.lastError().contains(message), qPrintable(parser.lastError()));
    QCOMPARE(model.lastError(), parser.lastError());
    QVERIFY(!model.document);
    QVERIFY(!model.rootGroup);
    QVERIFY(model.pathMap.isEmpty());
    QVERIFY(model.fillModuleTree().isEmpty());
}

void TestJsonParser::enumTable()
{
    // parseEnumTable is static and reads only the file. The IQ file holds no table, so the result
    // is empty.
    const EnumTable table = JsonParser::parseEnumTable(path("ui_isp21.json"));
    QCOMPARE(table.keys(), (QStringList{"AeMode", "Other"}));
    const QList<EnumItem> modes = table.value("AeMode");
    QCOMPARE(modes.size(), 2);
    QCOMPARE(modes.at(1).name, QStringLiteral("MANUAL"));
    QCOMPARE(modes.at(1).value, 1);
    QVERIFY(JsonParser::parseEnumTable(path("iq_isp21.json")).isEmpty());
}

// listScenes returns one map per main scene. Each key is a "main: sub" label and each value is the
// sub scene's JSON pointer; the fixture has three sub scenes across two main scenes.
void TestJsonParser::scenes()
{
    const QList<QMap<QString, QString>> scenes = JsonParser::listScenes(path("iq_isp21.json"));
    QCOMPARE(scenes.size(), 2);
    QCOMPARE(scenes.at(0).keys(), (QStringList{"Normal: day", "Normal: night"}));
    QCOMPARE(scenes.at(0).value("Normal: night"), QStringLiteral("/main_scene/0/sub_scene/1"));
    QCOMPARE(scenes.at(1).value("HDR: day"), QStringLiteral("/main_scene/1/sub_scene/0"));
    int entries = 0;
    for (const auto &map : scenes)
        entries += map.size();
    QCOMPARE(entries, 3);

    QTemporaryDir dir;
    // Renaming the HDR main scene's "name" key removes that main scene from the result, leaving
    // one map. A missing file gives an empty list.
    const QString broken = variant(dir, "iq_isp21.json", "b.json", "\"name\": \"HDR\"", "\"nom\": \"HDR\"");
    QCOMPARE(JsonParser::listScenes(broken).size(), 1);
    QVERIFY(JsonParser::listScenes(dir.filePath("none.json")).isEmpty());
}

// Values from the first sub scene of the first main scene replace the defaults: Gain 32, three
// tables, a u32 at its maximum and a non-ASCII name.
void TestJsonParser::loadScene()
{
    IQModel model;
    JsonParser parser(&model);
    QVERIFY(parser.loadUIFile(path("ui_isp21.json")));
    QVERIFY(parser.NewIQ(path("iq_isp21.json"), "/main_scene/0/sub_scene/0"));
    QVERIFY(model.iqLoaded);
    QCOMPARE(model.scenePath, QStringLiteral("/main_scene/0/sub_scene/0"));
    QCOMPARE(model.getElement("/ae/Gain")->uintValue(), 32u);
    QCOMPARE(model.getElement("/ae/Mode")->stringValue(), QStringLiteral("AUTO"));
    QCOMPARE(model.getElement("/ae/Lit")->boolValue(), false);
    QCOMPARE(model.getElement("/ae/Name")->stringValue(), QString::fromUtf8("D\xc3\xa4mmerung \xe6\x97\xa5"));
    QCOMPARE(model.getElement("/ae/Setting/Inner/g")->intValue(), 4);
    QCOMPARE(model.getElement("/lsc/big")->uintValue(), 4294967295u);
    QCOMPARE(model.getGroupArray("/lsc/tables")->entityCount(), 3);
    QCOMPARE(model.getElement("/lsc/tables/2/name")->stringValue(), QStringLiteral("CWF"));
    QCOMPARE(model.getElement("/lsc/tables/1/data")->uintArray(), (std::vector<unsigned>{20, 21, 22, 23}));
    QCOMPARE(model.getElement("/sensor_calib/resolution/width")->uintValue(), 2592u);
    QCOMPARE(model.getElement("/sys_static_cfg/algoSwitch/enable")->boolValue(), false);
    // "/uapi/0" is not taken from the IQ file.
    QCOMPARE(model.getElement("/uapi/0/ae_uapi/manual")->boolValue(), false);
}

// Rows either break the IQ copy or name a scene it lacks. The "list is no array" row expects an
// empty message, which any lastError contains, and badIQFile edits its copy further.
void TestJsonParser::badIQFile_data()
{
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<QString>("scene");
    QTest::addColumn<QString>("message");
    QTest::newRow("not JSON") << QByteArray("\"trailer\": {") << QByteArray("\"trailer\" {")
                              << "/main_scene/0/sub_scene/0" << "Can not parse the IQ file";
    QTest::newRow("scene missing") << QByteArray() << QByteArray() << "/main_scene/5/sub_scene/0"
                                   << "has no scene /main_scene/5/sub_scene/0";
    // An array holding a bool and a string where a u16 is declared is refused with the non-number
    // message.
    QTest::newRow("type disagrees") << QByteArray("\"Gain\": 32") << QByteArray("\"Gain\": [true, \"x\"]")
                                    << "/main_scene/0/sub_scene/0" << "/ae/Gain: the array holds items that are not numbers";
    // A short array inside one entry of the table list is reported with that entry's full path and
    // both counts.
    QTest::newRow("short array in a list") << QByteArray("[20, 21, 22, 23]") << QByteArray("[20]")
                                           << "/main_scene/0/sub_scene/0" << "/lsc/tables/1/data: the array holds 1 values, 4 are declared";
    QTest::newRow("list is no array") << QByteArray("\"tables\": [") << QByteArray("\"tables\": {\"x\":[")
                                      << "/main_scene/0/sub_scene/0" << "";
    QTest::newRow("part disagrees") << QByteArray("\"lens\": \"wide\"") << QByteArray("\"lens\": 3")
                                    << "/main_scene/0/sub_scene/0" << "/module_calib/lens: a string value was expected";
}

// A first good load of main scene 1 sets a known state. The failing second NewIQ must leave
// everything as before: the printed document, the loadedIQ pointer, scenePath, Gain 128 and two
// tables.
void TestJsonParser::badIQFile()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(QString, scene);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QByteArray bytes = readAll(path("iq_isp21.json"));
    if (!from.isEmpty()) {
        // Confirms the substring exists, so a row cannot pass just because nothing was replaced.
        QVERIFY(bytes.contains(from));
        bytes.replace(from, to);
    }
    // Replaces the last table entry and the list's closing bracket so the tables value becomes an
    // object. The match depends on the fixture's exact whitespace.
    if (QTest::currentDataTag() == QLatin1String("list is no array"))
        bytes.replace("{ \"name\": \"CWF\", \"data\": [30, 31, 32, 33] }\n          ],", "{}]},");
    const QString file = dir.filePath("iq.json");
    QVERIFY(writeAll(file, bytes));

    IQModel model;
    JsonParser parser(&model);
    QVERIFY(parser.loadUIFile(path("ui_isp21.json")));
    QVERIFY(parser.NewIQ(path("iq_isp21.json"), "/main_scene/1/sub_scene/0"));
    const QByteArray before = CJsonHelpers::print(model.document, false);
    cJSON *loaded = model.loadedIQ;

    QVERIFY(!parser.NewIQ(file, scene));
    QVERIFY2(parser.lastError().contains(message), qPrintable(parser.lastError()));
    QCOMPARE(CJsonHelpers::print(model.document, false), before);
    QCOMPARE(model.loadedIQ, loaded);
    QCOMPARE(model.scenePath, QStringLiteral("/main_scene/1/sub_scene/0"));
    QCOMPARE(model.getElement("/ae/Gain")->uintValue(), 128u);
    QCOMPARE(model.getGroupArray("/lsc/tables")->entityCount(), 2);
}

// A second IQ file replaces the state left by the first. The list follows B's single table, Name
// falls back to the description's value because B omits it, and saving reproduces B.
void TestJsonParser::secondFileReplacesFirst()
{
    QTemporaryDir dir;
    // File B lacks "Name" and holds one table.
    const QString b = variant(dir, "iq_isp21.json", "b.json", "\"Name\": \"night\",", "");
    IQModel model;
    JsonParser parser(&model);
    QVERIFY(parser.loadUIFile(path("ui_isp21.json")));
    QVERIFY(parser.NewIQ(path("iq_isp21.json"), "/main_scene/0/sub_scene/0"));
    // Adds a fourth table, so the test can show that loading B drops it.
    model.getGroupArray("/lsc/tables")->appendEntity();
    QCOMPARE(model.getGroupArray("/lsc/tables")->entityCount(), 4);

    QVERIFY(parser.NewIQ(b, "/main_scene/0/sub_scene/1"));
    QCOMPARE(model.getGroupArray("/lsc/tables")->entityCount(), 1);
    QCOMPARE(cJSON_GetArraySize(model.findNode("/lsc/tables", model.rootGroup->root)), 1);
    QVERIFY(!model.getObject("/lsc/tables/1/name"));
    QCOMPARE(model.getElement("/ae/Gain")->uintValue(), 64u);
    QCOMPARE(model.getElement("/ae/Name")->stringValue(), QStringLiteral("first")); // the description's value

    const QString saved = dir.filePath("saved.json");
    QVERIFY(model.saveIQFile(saved));
    auto out = parseFile(saved);
    auto in = parseFile(b);
    // cJSON_Compare with true compares case-sensitively, so the saved file must match B in
    // structure and values.
    QVERIFY(cJSON_Compare(out.get(), in.get(), true));
}

// NewIQFirstScene applies the first scene and sets iqLoaded but leaves scenePath empty.
void TestJsonParser::firstScene()
{
    IQModel model;
    JsonParser parser(&model);
    QVERIFY(parser.loadUIFile(path("ui_isp21.json")));
    QVERIFY(parser.NewIQFirstScene(path("iq_isp21.json")));
    QCOMPARE(model.getElement("/ae/Gain")->uintValue(), 32u);
    QCOMPARE(model.getElement("/sensor_calib/resolution/height")->uintValue(), 1944u);
    QCOMPARE(model.getElement("/module_calib/lens")->stringValue(), QStringLiteral("none"));
    QVERIFY(model.iqLoaded);
    QVERIFY(model.scenePath.isEmpty());
}

// Each row sends a reply and names the node to print afterwards. Paths are looked up under the
// scene root, except /uapi paths, which are looked up in the full document.
void TestJsonParser::reply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("node");
    QTest::newRow("u16 scalar") << QByteArray(R"([{"path":"/ae/Gain","value":7}])") << "/ae/Gain" << QByteArray("7");
    // A scalar takes the first element of an array reply: 7 from [7,8].
    QTest::newRow("scalar from array") << QByteArray(R"([{"path":"/ae/Gain","value":[7,8]}])") << "/ae/Gain"
                                       << QByteArray("7");
    // A fixed four-element array keeps only the first four of six values.
    QTest::newRow("fixed array keeps four") << QByteArray(R"([{"path":"/ae/Tbl","value":[1,2,3,4,5,6]}])")
                                            << "/ae/Tbl" << QByteArray("[1,2,3,4]");
    QTest::newRow("u32 above 2^31") << QByteArray(R"([{"path":"/lsc/big","value":3000000000}])") << "/lsc/big"
                                    << QByteArray("3000000000");
    // The keys PATH and Value are accepted in this letter case as well as lower case.
    QTest::newRow("enum") << QByteArray(R"([{"PATH":"/ae/Mode","Value":"MANUAL"}])") << "/ae/Mode"
                          << QByteArray("\"MANUAL\"");
    QTest::newRow("bool literal") << QByteArray(R"([{"path":"/ae/Lit","value":false}])") << "/ae/Lit"
                                  << QByteArray("false");
    // A group reply writes its nested members; only Inner/g is checked here.
    QTest::newRow("group") << QByteArray(R"([{"path":"/ae/Setting","value":{"Curve":[4,5,6],"Inner":{"g":-7}}}])")
                           << "/ae/Setting/Inner/g" << QByteArray("-7");
    // A list reply can grow the list to two entities.
    QTest::newRow("list grows") << QByteArray(R"([{"path":"/lsc/tables","value":[{"name":"X"},{"name":"Y"}]}])")
                                << "/lsc/tables/1/name" << QByteArray("\"Y\"");
    QTest::newRow("system part") << QByteArray(R"([{"path":"/uapi/0/ae_uapi/manual","value":1}])")
                                 << "/uapi/0/ae_uapi/manual" << QByteArray("1");
}

// After the write, the element's fits check must accept the printed node, which shows the stored
// JSON still matches the attribute.
void TestJsonParser::reply()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, path);
    QFETCH(QByteArray, node);
    IQModel model;
    JsonParser parser(&model);
    QVERIFY(parser.loadUIFile(ModelFixture::path("ui_isp21.json")));
    QVERIFY2(parser.getJsonParam(reply), qPrintable(parser.lastError()));
    cJSON *root = path.startsWith("/uapi") ? model.document : model.rootGroup->root;
    QCOMPARE(CJsonHelpers::print(model.findNode(path, root), false), node);
    if (IQElement *e = model.getElement(path)) {
        auto json = CJsonHelpers::Ptr(cJSON_Parse(node.constData()));
        QString why;
        QVERIFY(e->fits(json.get(), &why));
    }
}

// message is a substring that must appear both in lastError and in the log.
void TestJsonParser::replyErrors_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << QByteArray() << "Get Json string is empty!";
    QTest::newRow("no path") << QByteArray(R"([{"value":1}])") << "Can not find object in Json string: path.";
    QTest::newRow("no value") << QByteArray(R"([{"path":"/ae/Gain"}])") << "Can not find object in Json string: value.";
    QTest::newRow("unknown path") << QByteArray(R"([{"path":"/ae/Nope","value":1}])") << "Can not find object: /ae/Nope";
    // Truncated JSON gives the missing-path message rather than a separate parse error.
    QTest::newRow("not JSON") << QByteArray("[{\"path\":") << "Can not find object in Json string: path.";
    QTest::newRow("wrong type") << QByteArray(R"([{"path":"/ae/Gain","value":"high"}])") << "/ae/Gain: a number was expected";
    QTest::newRow("short array") << QByteArray(R"([{"path":"/ae/Tbl","value":[1]}])") << "/ae/Tbl: the array holds 1 values";
    // One bad nested member fails the whole group even though Curve is valid.
    QTest::newRow("group with a bad member") << QByteArray(R"([{"path":"/ae/Setting","value":{"Curve":[1,2,3],"Inner":{"g":"x"}}}])")
                                             << "/ae/Setting/Inner/g";
}

// Nothing may be written on failure: the printed document stays the same and Curve keeps 1,2,3.
void TestJsonParser::replyErrors()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, message);
    IQModel model;
    JsonParser parser(&model);
    QVERIFY(parser.loadUIFile(path("ui_isp21.json")));
    const QByteArray before = CJsonHelpers::print(model.document, false);
    MessageLog log;
    QVERIFY(!parser.getJsonParam(reply));
    QVERIFY2(parser.lastError().contains(message), qPrintable(parser.lastError()));
    QVERIFY(log.contains(message));
    QCOMPARE(CJsonHelpers::print(model.document, false), before);
    QCOMPARE(model.getElement("/ae/Setting/Curve")->uintArray(), (std::vector<unsigned>{1, 2, 3}));
}

// Points and Labels are dynamic elements. Each reply leaves the size at 1 x n, where n is the
// number of values. A bare number is wrapped into a one-element array, and an empty array keeps
// the previous 1 x 3.
void TestJsonParser::dynamicArrayReply_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("node");
    QTest::addColumn<int>("cols"); // the size is 1 x cols afterwards
    QTest::newRow("five numbers") << "/lsc/Points" << QByteArray("[1,2,3,4.5,5]") << QByteArray("[1,2,3,4.5,5]") << 5;
    QTest::newRow("one number") << "/lsc/Points" << QByteArray("[7]") << QByteArray("[7]") << 1;
    QTest::newRow("a number alone") << "/lsc/Points" << QByteArray("7") << QByteArray("[7]") << 1;
    QTest::newRow("no numbers keeps the size") << "/lsc/Points" << QByteArray("[]") << QByteArray("[]") << 3;
    QTest::newRow("five strings") << "/lsc/Labels" << QByteArray(R"(["v","w","x","y","z"])")
                                  << QByteArray(R"(["v","w","x","y","z"])") << 5;
    QTest::newRow("one string") << "/lsc/Labels" << QByteArray(R"(["v"])") << QByteArray(R"(["v"])") << 1;
    QTest::newRow("no strings keeps the size") << "/lsc/Labels" << QByteArray("[]") << QByteArray("[]") << 3;
}

// The first reply sets a known 1 x 3, so the rows that keep the size have a size to keep.
void TestJsonParser::dynamicArrayReply()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, node);
    QFETCH(int, cols);
    IQModel model;
    JsonParser parser(&model);
    QVERIFY(parser.loadUIFile(ModelFixture::path("ui_isp21.json")));
    IQElement *e = model.getElement(path);
    QVERIFY(e && e->attr.isDynamic());
    // Wraps a raw JSON value into a one-entry reply array for path.
    auto reply = [&path](const QByteArray &v) { return "[{\"path\":\"" + path.toUtf8() + "\",\"value\":" + v + "}]"; };
    // A first reply of three values sets 1 x 3.
    const QByteArray three = e->kind() == IQElement::Kind::String ? R"(["p","q","r"])" : "[9,9,9]";
    QVERIFY2(parser.getJsonParam(reply(three)), qPrintable(parser.lastError()));
    QCOMPARE(e->attr.rows, 1);
    QCOMPARE(e->attr.cols, 3);

    QVERIFY2(parser.getJsonParam(reply(value)), qPrintable(parser.lastError()));
    QCOMPARE(CJsonHelpers::print(model.findNode(path, model.rootGroup->root), false), node);
    QCOMPARE(e->attr.rows, 1);
    QCOMPARE(e->attr.cols, cols);
}

// getJsonParamForNoGroupParam applies only a group's direct element members. Curve and Hidden
// change, the nested Inner/g keeps its -2, and Curve_len is accepted without a log line.
void TestJsonParser::noGroupReply()
{
    IQModel model;
    JsonParser parser(&model);
    QVERIFY(parser.loadUIFile(path("ui_isp21.json")));
    MessageLog log;
    QVERIFY(parser.getJsonParamForNoGroupParam(
        R"([{"path":"/ae/Setting","value":{"Curve":[7,7,7],"Curve_len":3,"Inner":{"g":9},"Hidden":2}}])"));
    QCOMPARE(model.getElement("/ae/Setting/Curve")->uintArray(), (std::vector<unsigned>{7, 7, 7}));
    QCOMPARE(model.getElement("/ae/Setting/Hidden")->uintValue(), 2u);
    QCOMPARE(model.getElement("/ae/Setting/Inner/g")->intValue(), -2); // nested groups are not applied
    QVERIFY(!log.contains("Curve_len"));

    // A target that is not a group, an empty object and a member of the wrong type all fail. The
    // last case leaves Curve at 7,7,7, so no member is written when another one fails.
    QVERIFY(!parser.getJsonParamForNoGroupParam(R"([{"path":"/ae/Gain","value":{"a":1}}])"));
    QCOMPARE(parser.lastError(), QStringLiteral("This function only support struct input."));
    QVERIFY(!parser.getJsonParamForNoGroupParam(R"([{"path":"/ae/Setting","value":{}}])"));
    QCOMPARE(parser.lastError(), QStringLiteral("Can not find any child node."));
    QVERIFY(!parser.getJsonParamForNoGroupParam(R"([{"path":"/ae/Setting","value":{"Curve":[1,1,1],"Hidden":"x"}}])"));
    QCOMPARE(model.getElement("/ae/Setting/Curve")->uintArray(), (std::vector<unsigned>{7, 7, 7}));
}

// listSensors returns the CIS_List keys in file order. Exporting to an existing name moves it to
// the end and writes the model's current calibration.
void TestJsonParser::sensorList()
{
    QTemporaryDir dir;
    const QString list = dir.filePath("SensorList.json");
    QVERIFY(writeAll(list, R"({"CIS_List":{"imx_a":{"resolution":{"width":640,"height":480},"Gain2Reg":[1,2]},
                                         "b/c":{"resolution":{"width":800,"height":600},"Gain2Reg":[3,4]},
                                         "imx_z":{"resolution":{"width":1,"height":1},"Gain2Reg":[0,0]}}})"));
    QCOMPARE(JsonParser::listSensors(list), (QStringList{"imx_a", "b/c", "imx_z"}));
    QVERIFY(JsonParser::listSensors(dir.filePath("none.json")).isEmpty());

    IQModel model;
    JsonParser parser(&model);
    QVERIFY(parser.loadUIFile(path("ui_isp21.json")));
    QVERIFY(parser.loadSensorFromList(list, "b/c")); // the name is escaped into the pointer
    QCOMPARE(model.getElement("/sensor_calib/resolution/width")->uintValue(), 800u);
    QVERIFY(!parser.loadSensorFromList(list, "missing"));

    // Changes width, so the test can find the new value in the exported file.
    model.getElement("/sensor_calib/resolution/width")->setUIntValue(1234);
    QVERIFY(parser.exportSensorCalibToList(list, "imx_a"));
    QCOMPARE(JsonParser::listSensors(list), (QStringList{"b/c", "imx_z", "imx_a"}));
    auto doc = parseFile(list);
    QCOMPARE(CJsonHelpers::print(cJSON_GetObjectItem(cJSON_GetObjectItem(cJSON_GetObjectItem(
                 cJSON_GetObjectItem(doc.get(), "CIS_List"), "imx_a"), "resolution"), "width"), false),
             QByteArray("1234"));

    // Exporting to truncated JSON fails and leaves the file unchanged, byte for byte.
    const QString broken = dir.filePath("broken.json");
    QVERIFY(writeAll(broken, "{\"CIS_List\":"));
    QVERIFY(!parser.exportSensorCalibToList(broken, "imx_a"));
    QCOMPARE(readAll(broken), QByteArray("{\"CIS_List\":"));

    // A list without "CIS_List" is refused and left as it was.
    const QString other = dir.filePath("other.json");
    QVERIFY(writeAll(other, "{\"sensors\":{}}"));
    QVERIFY(!parser.exportSensorCalibToList(other, "imx_a"));
    QCOMPARE(parser.lastError(), QStringLiteral("Error: Can not find node: /CIS_List"));
    QCOMPARE(readAll(other), QByteArray("{\"sensors\":{}}"));

    // A model with no description loaded has no /sensor_calib, so loading a sensor fails with an
    // error that names that path.
    IQModel empty;
    JsonParser none(&empty);
    QVERIFY(!none.loadSensorFromList(list, "imx_a"));
    QCOMPARE(none.lastError(), QStringLiteral("Error: Can not find node: /sensor_calib"));
}

QTEST_GUILESS_MAIN(TestJsonParser)
#include "tst_jsonparser.moc"
