// Peak memory of two compares in a row in the viewer window, offscreen, beside a plain
// decode of the same pictures in the same run: what the process holds at its peak while
// eight large JPEGs open side by side, and again while they open once more with the
// first grid still shown.
//
//   compare_peak_rss make <folder> [side]   writes eight side x side JPEGs (8192 by default)
//   compare_peak_rss open <folder>          compares every file of the folder, twice
//
// The pictures are made by one run and compared by another, so that making them leaves
// nothing in the peak. "open" prints, in MiB: the window's own resident size (the
// window and Qt, the reference point); the peak above it of a plain decode of each file
// in turn (QImage, nothing kept); the peak above it of the first compare and of both
// compares; the resident size once the second grid stands; how many cells show a
// picture; and the time from each request until its grid was painted. The peak is
// measured with the kernel's high-water mark, reset before each stage (clear_refs).
// Run it from a build without sanitizers.
#include "ScriptedDialogs.h"
#include "ViewerSettings.h"
#include "ZVImageViewer.h"
#include "CompareViewer.h"
#include "compareViewItem.h"
#include "listViewer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileSystemModel>
#include <QImage>
#include <QItemSelectionModel>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// A field of the process's status in MiB ("VmHWM", "VmRSS"); -1 when it is not there.
double statusMiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

int make(const QString &folder, int side)
{
    QDir().mkpath(folder);
    // Smooth colour ramps with a fine pattern: a JPEG of a few MB, well below the
    // viewer's file size limit, that still takes a full decode.
    QImage picture(side, side, QImage::Format_RGB32);
    for (int y = 0; y < side; ++y) {
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < side; ++x)
            line[x] = qRgb((x * 255 / side) ^ (y & 7), (y * 255 / side) ^ (x & 7), ((x + y) * 127 / side));
    }
    for (int i = 0; i < 8; ++i) {
        const QString path = QDir(folder).filePath(QStringLiteral("p%1.jpg").arg(i));
        if (!picture.save(path, "JPG", 90)) {
            std::fprintf(stderr, "can not write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}

// Resets the process's resident high-water mark to its resident size now.
bool resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

int open(const QString &folder)
{
    QTemporaryDir settings;
    ViewerSettings::setSettingsPath(settings.filePath(QStringLiteral("image_viewer.ini")));
    ScriptedDialogs dialogs;
    ZVImageViewer window;
    window.resize(1280, 800);
    window.show();
    const QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
    window.goToPath(folder);
    QFileSystemModel *model = window.fileList()->fileModel();
    while (model->rowCount(window.fileList()->rootIndex()) < names.size())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const auto select = [&]() {
        window.fileList()->selectionModel()->clearSelection();
        for (const QString &name : names)
            window.fileList()->selectionModel()->select(model->index(QDir(folder).filePath(name)),
                                                        QItemSelectionModel::Select);
        QCoreApplication::processEvents();
    };
    select();
    const double own = statusMiB("VmRSS");

    // The reference: each picture decoded on its own, nothing kept.
    if (!resetPeak()) {
        std::fprintf(stderr, "can not reset the peak (/proc/self/clear_refs)\n");
        return 1;
    }
    for (const QString &name : names) {
        QImage decoded(QDir(folder).filePath(name));
        if (decoded.isNull())
            std::fprintf(stderr, "%s does not decode\n", qPrintable(name));
    }
    const double decodePeak = statusMiB("VmHWM") - own;

    bool done = false;
    QObject::connect(&window, &ZVImageViewer::compareFinished, [&](bool) { done = true; });
    const auto compare = [&]() {
        done = false;
        QElapsedTimer clock;
        clock.start();
        window.goCompare();
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        window.repaint();
        QCoreApplication::processEvents();
        return double(clock.nsecsElapsed()) / 1e9;
    };
    resetPeak();
    const double firstSeconds = compare();
    const double firstPeak = statusMiB("VmHWM") - own;
    select();
    const double secondSeconds = compare();
    const double bothPeak = statusMiB("VmHWM") - own;
    int shown = 0;
    for (compareViewItem *cell : window.compareGrid()->cells())
        shown += cell->item() ? 1 : 0;
    std::printf("files %d  window's own %.0f MiB  above it: plain decode of each file peak %.0f MiB  "
                "first compare peak %.0f MiB  two compares peak %.0f MiB  resident after %.0f MiB  "
                "cells showing a picture %d  shown after %.1f s, then %.1f s\n",
                int(names.size()), own, decodePeak, firstPeak, bothPeak, statusMiB("VmRSS") - own, shown,
                firstSeconds, secondSeconds);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == QLatin1String("make"))
        return make(args[2], args.size() >= 4 ? args[3].toInt() : 8192);
    if (args.size() >= 3 && args[1] == QLatin1String("open"))
        return open(args[2]);
    std::fprintf(stderr, "usage: compare_peak_rss make <folder> [side] | open <folder>\n");
    return 2;
}
