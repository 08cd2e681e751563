// Loading and saving the parameter document at a realistic size (the synthetic
// documents: a UI description and an IQ file of about 3 MB each), each step beside a
// reference measured in the same iterations:
//
//   LoadUIAndIQ       JsonParser::loadUIFile + JsonParser::NewIQ
//   LoadUIOnly        JsonParser::loadUIFile
//   NewIQOnly         JsonParser::NewIQ into a model that holds the UI description
//       reference: reading the file(s) and cJSON_Parse of their bytes, nothing else
//   SaveAfterOneEdit  one typed write, then IQModel::saveIQFile
//       reference: cJSON_Print of the loaded IQ document and writing the text to a file
//   LoadChangedArray/N  JsonParser::NewIQ of an IQ file in which an N-value array has
//                       (practically) every value changed; the complexity line shows
//                       whether it grows linearly with N
//       reference: reading and cJSON_Parse of that IQ file
//
// How to read the figures: "Time" is our step per iteration. The counter ref_ms is the
// reference per iteration and ratio_vs_ref is our time divided by the reference's, both
// measured with the same clock in the same iterations (the reference runs while the
// benchmark's timer is paused). objects is the number of parameter objects the model
// holds after the load.
#include "IQModel.h"
#include "JsonParser.h"
#include "SyntheticDocuments.h"

#include "cJSON.h"

#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The loaders write a diagnostic line per group they load; a run of thousands of
// loads would bury the results in them.
void quietMessages(QtMsgType, const QMessageLogContext &, const QString &)
{
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A UI description and an IQ file written once into a temporary directory.
struct Documents
{
    explicit Documents(const SyntheticDocuments::Options &options)
    {
        qInstallMessageHandler(quietMessages);
        ui = dir.filePath(QStringLiteral("ui.json"));
        iq = dir.filePath(QStringLiteral("iq.json"));
        const QByteArray uiBytes = SyntheticDocuments::uiDescription(options);
        const QByteArray iqBytes = SyntheticDocuments::iqFile(options);
        ok = dir.isValid() && writeFile(ui, uiBytes) && writeFile(iq, iqBytes);
        uiSize = uiBytes.size();
        iqSize = iqBytes.size();
    }

    QTemporaryDir dir;
    QString ui;
    QString iq;
    qint64 uiSize = 0;
    qint64 iqSize = 0;
    bool ok = false;
};

const Documents &fullDocuments()
{
    static const Documents documents{SyntheticDocuments::Options()};
    return documents;
}

const Documents &singleArrayDocuments(int n)
{
    static QMap<int, std::shared_ptr<Documents>> byLength;
    if (!byLength.contains(n)) {
        SyntheticDocuments::Options options;
        options.singleArray = true;
        options.longArraySize = n;
        byLength.insert(n, std::make_shared<Documents>(options));
    }
    return *byLength.value(n);
}

// The reference load: read the files and parse their bytes. Returns the milliseconds
// taken; the documents are freed after the clock stops.
double referenceParse(std::initializer_list<QString> files)
{
    std::vector<cJSON *> parsed;
    const Clock::time_point start = Clock::now();
    for (const QString &file : files) {
        const QByteArray bytes = readFile(file);
        parsed.push_back(cJSON_ParseWithLength(bytes.constData(), size_t(bytes.size())));
    }
    const double ms = msSince(start);
    for (cJSON *doc : parsed)
        cJSON_Delete(doc);
    return ms;
}

// The reference save: print the document and write the text.
double referencePrint(const cJSON *doc, const QString &file)
{
    const Clock::time_point start = Clock::now();
    char *text = cJSON_Print(doc);
    const bool written = text && writeFile(file, QByteArray::fromRawData(text, int(strlen(text))));
    const double ms = msSince(start);
    cJSON_free(text);
    return written ? ms : 0.0;
}

std::unique_ptr<IQModel> loadedModel(const Documents &d, bool withIQ, QString *error)
{
    auto model = std::make_unique<IQModel>();
    JsonParser parser(model.get());
    if (!parser.loadUIFile(d.ui) || (withIQ && !parser.NewIQ(d.iq, SyntheticDocuments::scenePath()))) {
        *error = parser.lastError();
        return nullptr;
    }
    return model;
}

// goal: the ratio this path must stay under (0: none set), printed beside the ratio.
void report(benchmark::State &state, double oursMs, double refMs, qint64 objects, double goal = 0.0)
{
    state.counters["ref_ms"] = benchmark::Counter(refMs, benchmark::Counter::kAvgIterations);
    state.counters["ratio_vs_ref"] = refMs > 0 ? oursMs / refMs : 0.0;
    if (goal > 0)
        state.counters["goal"] = goal;
    if (objects > 0)
        state.counters["objects"] = double(objects);
}

void BM_LoadUIAndIQ(benchmark::State &state)
{
    const Documents &d = fullDocuments();
    if (!d.ok) {
        state.SkipWithError("cannot write the synthetic documents");
        return;
    }
    double ours = 0;
    double ref = 0;
    qint64 objects = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        auto model = std::make_unique<IQModel>();
        JsonParser parser(model.get());
        const bool ok = parser.loadUIFile(d.ui) && parser.NewIQ(d.iq, SyntheticDocuments::scenePath());
        ours += msSince(start);
        state.PauseTiming();
        if (!ok) {
            state.SkipWithError(qPrintable(parser.lastError()));
            break;
        }
        objects = model->pathMap.size();
        model.reset();
        ref += referenceParse({d.ui, d.iq});
        state.ResumeTiming();
    }
    report(state, ours, ref, objects, 2.0);
    state.counters["ui_MB"] = double(d.uiSize) / 1e6;
    state.counters["iq_MB"] = double(d.iqSize) / 1e6;
}
BENCHMARK(BM_LoadUIAndIQ)->Unit(benchmark::kMillisecond);

void BM_LoadUIOnly(benchmark::State &state)
{
    const Documents &d = fullDocuments();
    double ours = 0;
    double ref = 0;
    qint64 objects = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        auto model = std::make_unique<IQModel>();
        JsonParser parser(model.get());
        const bool ok = parser.loadUIFile(d.ui);
        ours += msSince(start);
        state.PauseTiming();
        if (!ok) {
            state.SkipWithError(qPrintable(parser.lastError()));
            break;
        }
        objects = model->pathMap.size();
        model.reset();
        ref += referenceParse({d.ui});
        state.ResumeTiming();
    }
    report(state, ours, ref, objects);
}
BENCHMARK(BM_LoadUIOnly)->Unit(benchmark::kMillisecond);

void BM_NewIQOnly(benchmark::State &state)
{
    const Documents &d = fullDocuments();
    double ours = 0;
    double ref = 0;
    qint64 objects = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QString error;
        auto model = loadedModel(d, false, &error);
        if (!model) {
            state.SkipWithError(qPrintable(error));
            break;
        }
        JsonParser parser(model.get());
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        const bool ok = parser.NewIQ(d.iq, SyntheticDocuments::scenePath());
        ours += msSince(start);
        state.PauseTiming();
        if (!ok) {
            state.SkipWithError(qPrintable(parser.lastError()));
            break;
        }
        objects = model->pathMap.size();
        model.reset();
        ref += referenceParse({d.iq});
        state.ResumeTiming();
    }
    report(state, ours, ref, objects);
}
BENCHMARK(BM_NewIQOnly)->Unit(benchmark::kMillisecond);

void BM_SaveAfterOneEdit(benchmark::State &state)
{
    const Documents &d = fullDocuments();
    QString error;
    auto model = loadedModel(d, true, &error);
    if (!model) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    const QString edited = QStringLiteral("/denoise_raw/TuningPara/Setting/0/Tuning_ISO/0/strength");
    const QString out = d.dir.filePath(QStringLiteral("saved.json"));
    const QString refOut = d.dir.filePath(QStringLiteral("reference.json"));
    float value = 1.0f;
    double ours = 0;
    double ref = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        value = value >= 15.0f ? 1.0f : value + 0.5f; // a real change every time
        const bool ok = model->WriteFloatValueToJsonIQ(edited, value) && model->saveIQFile(out);
        ours += msSince(start);
        state.PauseTiming();
        if (!ok) {
            state.SkipWithError(qPrintable(model->lastError()));
            break;
        }
        ref += referencePrint(model->loadedIQ, refOut);
        state.ResumeTiming();
    }
    report(state, ours, ref, model->pathMap.size(), 1.5);
}
BENCHMARK(BM_SaveAfterOneEdit)->Unit(benchmark::kMillisecond);

void BM_LoadChangedArray(benchmark::State &state)
{
    const int n = int(state.range(0));
    const Documents &d = singleArrayDocuments(n);
    if (!d.ok) {
        state.SkipWithError("cannot write the synthetic documents");
        return;
    }
    // How many values the IQ file changes against the description.
    int changed = 0;
    {
        QString error;
        auto model = loadedModel(d, false, &error);
        IQElement *table = model ? model->getElement(QStringLiteral("/lut/Table")) : nullptr;
        if (!table) {
            state.SkipWithError("the single-array description does not load");
            return;
        }
        const std::vector<unsigned int> before = table->uintArray();
        JsonParser parser(model.get());
        if (!parser.NewIQ(d.iq, SyntheticDocuments::scenePath())) {
            state.SkipWithError("the single-array documents do not load");
            return;
        }
        const std::vector<unsigned int> after = table->uintArray();
        for (size_t i = 0; i < before.size() && i < after.size(); ++i)
            changed += before[i] != after[i] ? 1 : 0;
    }
    double ours = 0;
    double ref = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QString error;
        auto model = loadedModel(d, false, &error);
        if (!model) {
            state.SkipWithError(qPrintable(error));
            break;
        }
        JsonParser parser(model.get());
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        const bool ok = parser.NewIQ(d.iq, SyntheticDocuments::scenePath());
        ours += msSince(start);
        state.PauseTiming();
        if (!ok) {
            state.SkipWithError(qPrintable(parser.lastError()));
            break;
        }
        model.reset();
        ref += referenceParse({d.iq});
        state.ResumeTiming();
    }
    report(state, ours, ref, 0);
    state.counters["changed"] = changed;
    state.SetComplexityN(n);
}
BENCHMARK(BM_LoadChangedArray)
    ->Arg(1024)
    ->Arg(2048)
    ->Arg(4096)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
