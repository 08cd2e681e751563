// What the benchmarks that drive windows share around their windows: the program's
// main() and the dialogs a benchmark answers for the life of its window.
#pragma once

#include "DialogProvider.h"

#include <QApplication>
#include <QByteArray>

#include <benchmark/benchmark.h>

#include <functional>

// The whole main() of a benchmark program with windows: offscreen unless QT_QPA_PLATFORM
// names a platform, an application, the benchmarks the arguments select (an argument
// the library does not know ends the program with 1), then afterRuns while the
// application still lives.
inline int runWindowBenchmarks(int argc, char **argv, const std::function<void()> &afterRuns = {})
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (afterRuns)
        afterRuns();
    return 0;
}

// Answers the program's dialogs with `dialogs` from construction to destruction, then
// gives the earlier provider back. Null installs nothing.
class InstalledDialogs
{
public:
    explicit InstalledDialogs(DialogProvider *dialogs)
        : mInstalled(dialogs != nullptr), mPrevious(dialogs ? DialogProvider::install(dialogs) : nullptr)
    {
    }
    ~InstalledDialogs()
    {
        if (mInstalled)
            DialogProvider::install(mPrevious);
    }
    InstalledDialogs(const InstalledDialogs &) = delete;
    InstalledDialogs &operator=(const InstalledDialogs &) = delete;

private:
    bool mInstalled;
    DialogProvider *mPrevious;
};
