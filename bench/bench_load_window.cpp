// Loading the largest UI description and IQ file of config/ (ui_isp21.json and
// zs2210_isp21.json, scene /main_scene/0/sub_scene/0) through the main window's own
// menu slots, LoadJsonUIFile and LoadJsonIQFile, beside reading the two files and
// cJSON_Parse of their bytes:
//
//   FreshProcess   each iteration starts load_driver twice, in a fresh process each: once
//                  to load through the window (offscreen), once to read and parse (the
//                  reference); the two alternate. Each process times only its step, after
//                  the application and the window are built (see load_driver.cpp).
//   InProcess      the same two steps in this process: a new window loads the files,
//                  then the reference reads and parses them; alternating.
//
// How to read the figures: "Time" is the median load through the window (manual time).
// ref_ms is the median reference, ratio_vs_ref the two medians' ratio and goal the ratio
// the load must not pass. rss_growth_MB is the median growth of VmRSS over one load in a
// fresh process (the window's documents held), ref_rss_growth_MB the same for the two
// parsed trees.
#include "BenchWindow.h"
#include "DialogProvider.h"
#include "IQModel.h"
#include "SceneSelectionDialog.h"
#include "SilentDialogs.h"
#include "Tonvix_v2.h"
#include "ui_SceneSelectionDialog.h"

#include "cJSON.h"

#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QQueue>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

const QString kUi = QStringLiteral(TONVIX_SOURCE_DIR "/config/ui/ui_isp21.json");
const QString kIq = QStringLiteral(TONVIX_SOURCE_DIR "/config/iq/zs2210_isp21.json");
const QString kScene = QStringLiteral("/main_scene/0/sub_scene/0");
constexpr double kGoal = 2.0;

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct DriverRun
{
    bool ok = false;
    double ms = 0;
    double rssGrowthMB = 0;
    QString why;
};

// Starts the driver in mode and waits for its one line.
DriverRun runDriver(const QString &mode, const QString &workDir)
{
    DriverRun run;
    QProcess process;
    process.setWorkingDirectory(workDir);
    process.start(QStringLiteral(LOAD_DRIVER), {mode, kUi, kIq, kScene});
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        run.why = mode + QStringLiteral(": ") + QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        return run;
    }
    double before = 0;
    double after = 0;
    for (const QByteArray &field : process.readAllStandardOutput().trimmed().split(' ')) {
        const int eq = field.indexOf('=');
        const QByteArray key = field.left(eq);
        const double value = field.mid(eq + 1).toDouble();
        if (key == "ms")
            run.ms = value;
        else if (key == "rss_before_kB")
            before = value;
        else if (key == "rss_after_kB")
            after = value;
    }
    run.rssGrowthMB = (after - before) / 1024.0;
    run.ok = run.ms > 0;
    if (!run.ok)
        run.why = mode + QStringLiteral(": the driver printed no time");
    return run;
}

void BM_FreshProcess(benchmark::State &state)
{
    QTemporaryDir dir; // the window reads and writes ./config and its log beside it
    std::vector<double> ours, ref, growth, refGrowth;
    for (auto _ : state) {
        const DriverRun window = runDriver(QStringLiteral("window"), dir.path());
        const DriverRun bare = runDriver(QStringLiteral("reference"), dir.path());
        if (!window.ok || !bare.ok) {
            state.SkipWithError(qPrintable(window.ok ? bare.why : window.why));
            return;
        }
        ours.push_back(window.ms);
        ref.push_back(bare.ms);
        growth.push_back(window.rssGrowthMB);
        refGrowth.push_back(bare.rssGrowthMB);
        state.SetIterationTime(window.ms / 1e3);
    }
    const double oursMs = median(ours);
    const double refMs = median(ref);
    state.counters["ours_ms"] = oursMs;
    state.counters["ref_ms"] = refMs;
    state.counters["ratio_vs_ref"] = refMs > 0 ? oursMs / refMs : 0;
    state.counters["goal"] = kGoal;
    state.counters["rss_growth_MB"] = median(growth);
    state.counters["ref_rss_growth_MB"] = median(refGrowth);
}
BENCHMARK(BM_FreshProcess)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

// Answers the two file dialogs with the sample files and picks kScene.
class LoadDialogs : public SilentDialogs
{
public:
    QQueue<QString> files;
    QString openFileName(QWidget *, const QString &, const QString &, const QString &) override
    {
        return files.isEmpty() ? QString() : files.dequeue();
    }
    int execDialog(QDialog *dialog) override
    {
        auto *scenes = qobject_cast<SceneSelectionDialog *>(dialog);
        if (!scenes)
            return QDialog::Rejected;
        for (const QMap<QString, QString> &map : scenes->scenes) {
            const QList<QListWidgetItem *> found =
                scenes->form->listWidget->findItems(map.key(kScene), Qt::MatchExactly);
            if (!found.isEmpty()) {
                scenes->form->listWidget->setCurrentItem(found.first());
                break;
            }
        }
        scenes->form->pushButtonOK->click();
        return dialog->result();
    }
};

double bareReadAndParse()
{
    cJSON *parsed[2] = {nullptr, nullptr};
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 2; ++i) {
        QFile file(i == 0 ? kUi : kIq);
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        parsed[i] = cJSON_ParseWithLength(bytes.constData(), size_t(bytes.size()));
    }
    const double ms = clock.nsecsElapsed() / 1e6;
    const bool ok = parsed[0] && parsed[1];
    for (cJSON *doc : parsed)
        cJSON_Delete(doc);
    return ok ? ms : -1;
}

void BM_InProcess(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString keep = QDir::currentPath();
    QDir::setCurrent(dir.path());
    LoadDialogs dialogs;
    DialogProvider *previous = DialogProvider::install(&dialogs);
    std::vector<double> ours, ref;
    QString why;
    for (auto _ : state) {
        double ms = 0;
        {
            Tonvix_v2 window;
            dialogs.files = {};
            dialogs.files << kUi << kIq;
            QElapsedTimer clock;
            clock.start();
            window.LoadJsonUIFile();
            window.LoadJsonIQFile();
            ms = clock.nsecsElapsed() / 1e6;
            if (!window.model || !window.model->iqLoaded)
                why = QStringLiteral("the window did not load the samples");
        }
        const double bare = bareReadAndParse();
        if (!why.isEmpty() || bare < 0) {
            state.SkipWithError(qPrintable(why.isEmpty() ? QStringLiteral("the samples do not parse") : why));
            break;
        }
        ours.push_back(ms);
        ref.push_back(bare);
        state.SetIterationTime(ms / 1e3);
    }
    DialogProvider::install(previous);
    QDir::setCurrent(keep);
    const double oursMs = median(ours);
    const double refMs = median(ref);
    state.counters["ours_ms"] = oursMs;
    state.counters["ref_ms"] = refMs;
    state.counters["ratio_vs_ref"] = refMs > 0 ? oursMs / refMs : 0;
    state.counters["goal"] = kGoal;
}
BENCHMARK(BM_InProcess)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The window's loaders write a diagnostic line per group; keep them out of the results.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    return runWindowBenchmarks(argc, argv);
}
