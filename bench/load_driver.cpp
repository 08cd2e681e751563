// One load in a fresh process, started by bench_load_window:
//
//   load_driver window    UI IQ SCENE   the main window (offscreen) loads the UI description
//                                       and the IQ file through its own menu slots,
//                                       LoadJsonUIFile and LoadJsonIQFile; the file dialogs
//                                       answer UI and IQ, the scene dialog picks SCENE
//                                       ("/main_scene/i/sub_scene/j") and presses OK
//   load_driver reference UI IQ SCENE   reads the two files and cJSON_Parses their bytes
//
// Both modes first build the application and the main window, so that the process is in
// the same state when the clock starts; only the step after that is timed. The driver
// prints one line, "ms=<step> rss_before_kB=<VmRSS> rss_after_kB=<VmRSS>", and exits 0;
// on a failure it prints why on stderr and exits 1.
#include "SilentDialogs.h"
#include "IQModel.h"
#include "SceneSelectionDialog.h"
#include "Tonvix_v2.h"
#include "ui_SceneSelectionDialog.h"

#include "cJSON.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QQueue>

#include <cstdio>

namespace {

// Answers the two file dialogs in turn and picks one scene; records what was shown;
// every other prompt is cancelled.
class DriverDialogs : public SilentDialogs
{
public:
    QQueue<QString> files;
    QString scene;
    QStringList shown;

    QString openFileName(QWidget *, const QString &, const QString &, const QString &) override
    {
        return files.isEmpty() ? QString() : files.dequeue();
    }
    void message(QWidget *, QMessageBox::Icon, const QString &title, const QString &text) override
    {
        shown << title + QStringLiteral(": ") + text;
    }
    void notice(QWidget *, QMessageBox::Icon, const QString &title, const QString &text) override
    {
        shown << title + QStringLiteral(": ") + text;
    }
    int execDialog(QDialog *dialog) override
    {
        auto *scenes = qobject_cast<SceneSelectionDialog *>(dialog);
        if (!scenes)
            return QDialog::Rejected;
        for (const QMap<QString, QString> &map : scenes->scenes) {
            const QString text = map.key(scene);
            if (text.isEmpty())
                continue;
            const QList<QListWidgetItem *> found = scenes->form->listWidget->findItems(text, Qt::MatchExactly);
            if (!found.isEmpty())
                scenes->form->listWidget->setCurrentItem(found.first());
            break;
        }
        scenes->form->pushButtonOK->click();
        return dialog->result();
    }
};

long vmRssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

int fail(const QString &why)
{
    std::fprintf(stderr, "%s\n", qPrintable(why));
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 5)
        return fail(QStringLiteral("usage: load_driver window|reference UI IQ SCENE"));
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString ui = QString::fromLocal8Bit(argv[2]);
    const QString iq = QString::fromLocal8Bit(argv[3]);
    const QString scene = QString::fromLocal8Bit(argv[4]);

    DriverDialogs dialogs;
    DialogProvider *previous = DialogProvider::install(&dialogs);
    int result = 0;
    {
        Tonvix_v2 window;
        const long rssBefore = vmRssKb();
        QElapsedTimer clock;
        double ms = 0;
        if (mode == QLatin1String("window")) {
            dialogs.files << ui << iq;
            dialogs.scene = scene;
            clock.start();
            window.LoadJsonUIFile();
            window.LoadJsonIQFile();
            ms = clock.nsecsElapsed() / 1e6;
            if (!window.model || !window.model->iqLoaded || window.model->scenePath != scene)
                result = fail(QStringLiteral("the load failed: ") + dialogs.shown.join(QStringLiteral("; ")));
        } else if (mode == QLatin1String("reference")) {
            cJSON *parsed[2] = {nullptr, nullptr};
            clock.start();
            for (int i = 0; i < 2; ++i) {
                QFile file(i == 0 ? ui : iq);
                const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
                parsed[i] = cJSON_ParseWithLength(bytes.constData(), size_t(bytes.size()));
            }
            ms = clock.nsecsElapsed() / 1e6;
            if (!parsed[0] || !parsed[1])
                result = fail(QStringLiteral("the files do not parse"));
            // Held until VmRSS is read, as the window holds its documents.
            const long rssAfter = vmRssKb();
            for (cJSON *doc : parsed)
                cJSON_Delete(doc);
            if (result == 0)
                std::printf("ms=%.3f rss_before_kB=%ld rss_after_kB=%ld\n", ms, rssBefore, rssAfter);
        } else {
            result = fail(QStringLiteral("unknown mode ") + mode);
        }
        if (result == 0 && mode == QLatin1String("window"))
            std::printf("ms=%.3f rss_before_kB=%ld rss_after_kB=%ld\n", ms, rssBefore, vmRssKb());
    }
    DialogProvider::install(previous);
    std::fflush(stdout);
    return result;
}
