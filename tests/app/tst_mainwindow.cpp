/*
 * Tests the program's main window. A freshly built window has a fixed title, menu list and
 * starting widget states. Debug output reaches a log file under the working directory. The Tools
 * menu opens image viewers, or warns when no UI file is loaded. initTestCase first moves the
 * working directory into a temporary directory, so later tests write their logs there.
 */
#include "ScriptedDialogs.h"
#include "Tonvix_v2.h"
#include "log4qt/LoggerRepository.h"
#include "ZVImageViewer.h"

#include <QFile>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTest>

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void startsWithFormAndMenus();
    void debugLinesReachTheLogFile();
    void toolsMenu();

private:
    QTemporaryDir mDir;
};

void TestMainWindow::initTestCase()
{
    QVERIFY(mDir.isValid());
    // Because the working directory changes here, debugLinesReachTheLogFile reads the log at
    // logs/tonvix.log inside mDir.
    QDir::setCurrent(mDir.path());
    // The program's log.conf sits beside the program.
    QVERIFY(QFile::exists(QCoreApplication::applicationDirPath() + "/log.conf"));
}

void TestMainWindow::startsWithFormAndMenus()
{
    Tonvix_v2 window;
    window.show();
    QCOMPARE(window.windowTitle(), QStringLiteral("Tonvix v2.0.1 - Alpha Release"));
    QStringList menus;
    for (QAction *a : window.ui.menuBar->actions())
        menus << a->text();
    QCOMPARE(menus, (QStringList{"File", "Project", "Tuning", "Tools", "Options", "File Transfer", "Help"}));
    QCOMPARE(window.ui.mainToolBar->actions().size(), 1);
    QCOMPARE(window.ui.actionNetworkConnect->text(), QStringLiteral("Connection"));
    QVERIFY(!window.ui.actionSet_options->isEnabled());
    QVERIFY(window.ui.testButton->isHidden());
    QVERIFY(window.ui.loadJsonTestBtn->isHidden());
    QVERIFY(window.ui.autoWriteCheckbox->isChecked());
    QCOMPARE(window.ui.treeWidget->headerItem()->text(0), QStringLiteral("Scene Name"));
    QCOMPARE(window.ui.treeWidget->topLevelItemCount(), 0);
    QVERIFY(!window.model);
    QVERIFY(window.pageGenerator);
    // The reply target starts out as the page generator, the same object checked as non-null just
    // above.
    QCOMPARE(window.replyTarget.data(), window.pageGenerator);
    QCOMPARE(window.pageGenerator->pageLayout, window.pageLayout);
    QCOMPARE(window.socket->state(), QAbstractSocket::UnconnectedState);
    QVERIFY(window.autoWriteEnabled());
}

void TestMainWindow::debugLinesReachTheLogFile()
{
    Tonvix_v2 window;
    qDebug() << "a line for the log file";
    // Without this flush, the lines may still sit in a buffer and the read below could miss them.
    Log4Qt::LoggerRepository::instance().flushFiles(); // as at exit
    QFile log(mDir.filePath("logs/tonvix.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    QVERIFY(text.contains("Tonvix_v2 UI setup success."));
    QVERIFY(text.contains("a line for the log file"));
    // Puts back Qt's default message handler, so output after this test no longer goes to the log
    // file.
    qInstallMessageHandler(nullptr);
}

void TestMainWindow::toolsMenu()
{
    ScriptedDialogs dialogs;
    Tonvix_v2 window;
    // Counts the visible top-level ZVImageViewer widgets; each match adds one, since the bool
    // becomes 0 or 1.
    auto topLevels = [] {
        int n = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            n += w->isVisible() && qobject_cast<ZVImageViewer *>(w) != nullptr;
        return n;
    };
    window.ui.actionZV_Image_Viewer->trigger();
    // A second trigger opens a second viewer rather than reusing the first, so the count is 2.
    window.ui.actionZV_Image_Viewer->trigger();
    QCOMPARE(topLevels(), 2);

    window.ui.actionCalibration_Tool_for_ISP21->trigger();
    window.ui.actionZV_Capture_Tool->trigger();
    // With no UI file loaded, each of the two tools shows the same warning once, and the scripted
    // dialogs record both.
    QCOMPARE(dialogs.messageTexts(),
             (QStringList{"Warning: Please load UI file first.", "Warning: Please load UI file first."}));
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<ZVImageViewer *>(w))
            w->close();
    // QTRY_COMPARE polls the count, because closed viewers may stay visible until the event loop
    // runs.
    QTRY_COMPARE(topLevels(), 0);
    qInstallMessageHandler(nullptr);
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
