// The capture window's sensor-list load: a list of 2,000 sensors (the entries of
// config/SensorList.json again and again under new names) read the way the window reads
// it (readSensorList: every entry into the window's model over the UI description, then
// the sensor's fields out of it), beside a bare read and cJSON_Parse of the same file
// measured in the same iterations.
//
// ref_ms is the reference per iteration; ratio_vs_ref our time divided by it, both with
// the same clock (the reference runs while the benchmark's timer is paused). entries is
// the number of sensors read.
#include "IQModel.h"
#include "JsonParser.h"
#include "ZVCaptureTool.h"

#include "cJSON.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kEntries = 2000;
const QString kUi = QStringLiteral(TONVIX_SOURCE_DIR "/config/ui/ui_isp21.json");
const QString kSensors = QStringLiteral(TONVIX_SOURCE_DIR "/config/SensorList.json");

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The list file: the repository's sensors, repeated under numbered names.
bool writeList(const QString &path)
{
    QFile in(kSensors);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QJsonObject sensors = QJsonDocument::fromJson(in.readAll()).object().value("CIS_List").toObject();
    if (sensors.isEmpty())
        return false;
    const QStringList names = sensors.keys();
    QJsonObject list;
    for (int i = 0; i < kEntries; ++i) {
        const QString name = names[i % names.size()];
        list.insert(QStringLiteral("%1_%2").arg(name).arg(i, 4, 10, QLatin1Char('0')), sensors.value(name));
    }
    QFile out(path);
    return out.open(QIODevice::WriteOnly)
           && out.write(QJsonDocument(QJsonObject{{"CIS_List", list}}).toJson()) > 0;
}

double reference(const QString &path)
{
    const Clock::time_point start = Clock::now();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = f.readAll();
    cJSON *doc = cJSON_ParseWithLength(bytes.constData(), size_t(bytes.size()));
    benchmark::DoNotOptimize(doc);
    cJSON_Delete(doc);
    return msSince(start);
}

void BM_SensorListLoad(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString list = dir.filePath(QStringLiteral("SensorList.json"));
    if (!dir.isValid() || !writeList(list)) {
        state.SkipWithError("can not write the sensor list");
        return;
    }
    IQModel model;
    JsonParser parser(&model);
    if (!parser.loadSensorCalibUIFile(kUi)) {
        state.SkipWithError("can not load the UI description");
        return;
    }
    double ours = 0;
    double ref = 0;
    qint64 entries = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        QMap<QString, SensorInfo> infos;
        const QStringList names = readSensorList(&model, &parser, kUi, list, &infos);
        entries = names.size();
        benchmark::DoNotOptimize(infos);
        ours += msSince(start);
        state.PauseTiming();
        ref += reference(list);
        state.ResumeTiming();
    }
    if (entries != kEntries)
        state.SkipWithError("the list did not load whole");
    const double iterations = double(qMax<benchmark::IterationCount>(1, state.iterations()));
    state.counters["entries"] = double(entries);
    state.counters["ref_ms"] = ref / iterations;
    state.counters["ratio_vs_ref"] = ref > 0 ? ours / ref : 0;
}
BENCHMARK(BM_SensorListLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
