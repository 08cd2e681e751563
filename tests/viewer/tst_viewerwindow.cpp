// The image viewer window, offscreen, with scripted dialogs and its settings in a
// temporary folder: opening, switching, comparing, history, settings, and the file
// list, directory tree and format dialog.
#include "CompareViewer.h"
#include "FileSystemModel.h"
#include "FileSystemTree.h"
#include "GraphicsView.h"
#include "HostilePictures.h"
#include "RawFiles.h"
#include "ScriptedDialogs.h"
#include "View.h"
#include "ViewerSettings.h"
#include "ZVImageViewer.h"
#include "compareViewItem.h"
#include "customFormatDialog.h"
#include "imageViewer.h"
#include "listViewer.h"
#include "outputWindow.h"
#include "ui_customFormatDialog.h"
#include "FileClaim.h"
#include "jpgParse.h"
#include "unknownObject.h"

#include <QAction>
#include <QBuffer>
#include <QComboBox>
#include <QDockWidget>
#include <QFileSystemModel>
#include <QGraphicsScene>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QSettings>
#include <QSpinBox>
#include <QTextBrowser>
#include <QSignalSpy>
#include <QTest>

#include <opencv2/imgproc.hpp>

using namespace RawFiles;

namespace {

// Upper bound in milliseconds for every asynchronous wait in these tests (signal spies, QTRY
// macros, row counts). It is a ceiling, not a delay: each wait ends as soon as its condition
// holds.
constexpr int kWaitMs = 20000;

// Builds a w×h three-channel 8-bit gradient in which every pixel's channels come from its x and y,
// so neighbouring pixels differ. The uchar cast wraps, so x = 100 gives 300, stored as 44. Pixel
// (x 2, y 3) holds (6, 15, 5).
cv::Mat picture(int w, int h)
{
    // cv::Mat takes rows first, so h comes before w here.
    cv::Mat rgb(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            rgb.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(x * 3), uchar(y * 5), uchar(x + y));
    return rgb;
}

// Encodes picture(w, h) as JPEG into memory. The QImage wraps the Mat's pixels without copying
// them and uses rgb.step as its bytes per line, so rgb must stay alive until save returns, which
// it does as a local of this function.
QByteArray jpegBytes(int w, int h)
{
    const cv::Mat rgb = picture(w, h);
    const QImage image(rgb.data, w, h, int(rgb.step), QImage::Format_RGB888);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return out;
}

// A 64×32 container whose frames are the gradient passed through mosaic and widened to 10 bits.
// hdrMode 1 gives a single frame tagged 0xFF02; any other value gives three frames tagged 0xFF03
// to 0xFF05, all with the same pixels.
QByteArray containerBytes(int hdrMode)
{
    const cv::Mat m = mosaic(picture(64, 32), 0);
    Header h;
    h.width = 64;
    h.height = 32;
    // 80 equals 64 × 10 / 8, the same row length that compareFile computes for its 10-bit raws.
    h.lineLength = 80;
    h.validBytes = 80;
    h.hdrMode = hdrMode;
    std::vector<std::pair<int, cv::Mat>> frames;
    if (hdrMode == 1)
        frames = {{0xFF02, widen(m, 10)}};
    else
        frames = {{0xFF03, widen(m, 10)}, {0xFF04, widen(m, 10)}, {0xFF05, widen(m, 10)}};
    return container(h, frames);
}

// A file of a compare described as "jpg WxH", "raw WxH" (a packed 10-bit raw) or
// "nv12 WxH" (a headerless 4:2:0 file: the format dialog gives its size).
QByteArray compareFile(const QString &spec)
{
    const QStringList parts = spec.split(QLatin1Char(' '));
    const QStringList size = parts.value(1).split(QLatin1Char('x'));
    const int w = size.value(0).toInt(), h = size.value(1).toInt();
    if (parts[0] == QLatin1String("raw")) {
        // "raw 64x32" gives a row of 64 × 10 / 8 = 80 bytes and a payload of 80 × 32 = 2560 bytes.
        // Each byte is i × 7 truncated to char, so the payload is not uniform.
        QByteArray payload(w * 10 / 8 * h, '\0');
        for (int i = 0; i < payload.size(); ++i)
            payload[i] = char(i * 7);
        return packedRaw(w, h, 10, 21, w * 10 / 8, w * 10 / 8, payload);
    }
    if (parts[0] == QLatin1String("nv12"))
        return QByteArray(w * h * 3 / 2, '\x40');
    return jpegBytes(w, h);
}

// What the compare counts for such a file: a picture by its header, a raw or YUV file by
// its bytes and the largest picture they can give.
PictureLoadCost compareCost(const QString &spec)
{
    const QByteArray bytes = compareFile(spec);
    if (!spec.startsWith(QLatin1String("jpg")))
        return rawLoadCost(bytes.size());
    // mid(4) skips "jpg " (four characters). Only jpg specs reach this line. "jpg 40x30" gives
    // 1200 pixels and 4800 bytes.
    const QStringList size = spec.mid(4).split(QLatin1Char('x'));
    const int64_t pixels = int64_t(size[0].toInt()) * size[1].toInt();
    return jpgParse::loadCost(pixels, pixels * 4, false, bytes.size());
}

// n copies of spec, for building selections of identical files.
QStringList times(int n, const QString &spec)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << spec;
    return out;
}

// Room for the files of specs, in this order, to load one after the other: what those
// before each hold beside its peak, at the largest.
qint64 roomFor(const QStringList &specs)
{
    qint64 held = 0, room = 0;
    for (const QString &spec : specs) {
        const PictureLoadCost cost = compareCost(spec);
        room = std::max<qint64>(room, held + cost.peak);
        held += cost.held;
    }
    return room;
}

// Waits for the window's openFinished and returns its argument.
bool waitOpen(QSignalSpy &spy)
{
    if (spy.isEmpty() && !spy.wait(kWaitMs))
        return false;
    return spy.takeFirst().at(0).toBool();
}

// Accepts the format dialog after setting its controls.
int acceptFormat(QDialog *dialog, int width, int height, int format)
{
    auto *d = qobject_cast<customFormatDialog *>(dialog);
    if (!d)
        return QDialog::Rejected;
    d->form()->sbWidth->setValue(width);
    d->form()->sbHeight->setValue(height);
    d->form()->comboBox->setCurrentIndex(d->form()->comboBox->findData(format));
    d->accept();
    return d->result();
}

} // namespace

// Each private slot is one test. init and cleanup run around every one of them, so tests start
// from default settings, no settings file and a fresh dialog script.
class TestViewerWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void freshWindow();
    void settingsRoundTrip();
    void logDockWhenEnabled();

    void openJpeg();
    void openHdrContainer();
    void openLeavesThePageAndDoubleClickShowsIt();
    void headerlessAskedForItsFormat();
    void unshowableFileSaysSo();
    void switchesThatFail();
    void switchesThatWork();
    void fileNameErrors();
    void closeClearsTheImagePage();
    void readOutLabels();
    void readOutCutTheBlueValue();
    void doubleClickOnThePictureDidNothing();
    void hugePictureHeaderIsNotRecognized();

    void compareNeedsTwo();
    void compareFive();
    void compareNineIsRefused();
    void compareUnknownFileKeepsGrid();
    void compareBeyondTheBudget_data();
    void compareBeyondTheBudget();
    void compareWhileAGridIsShown_data();
    void compareWhileAGridIsShown();

    void historyPure();
    void historyInWindow();
    void pathBoxAndTree();

    void listAndTreeShowFilesAndDirectories();
    void middleClickOpensOne();
    void treeDrops();
    void formatDialog();

private:
    // Writes bytes to name inside mFiles and returns the full path, as openFile and the settings
    // expect it.
    QString write(const QString &name, const QByteArray &bytes);
    // QFileSystemModel fills its rows asynchronously, so tests poll the row count here before
    // indexing rows.
    void waitForRows(QAbstractItemModel *model, const QModelIndex &root, int rows);
    // Lives for the whole run and holds both the redirected settings file and every test's files.
    // QTemporaryDir removes it when the test object is destroyed.
    QTemporaryDir mDir;
    QString mFiles;
    // Recreated for each test, so queued file names, the onDialog callback and recorded message
    // boxes never carry over from one test to the next.
    std::unique_ptr<ScriptedDialogs> mDialogs;
};

// The settings path is redirected before any window exists, so no window in this run reads or
// writes settings outside the temporary folder. The metatype registration lets QSignalSpy record
// dropOp's Qt::KeyboardModifiers argument, which treeDrops reads back with value<>().
void TestViewerWindow::initTestCase()
{
    QVERIFY(mDir.isValid());
    qRegisterMetaType<Qt::KeyboardModifiers>();
    ViewerSettings::setSettingsPath(mDir.filePath(QStringLiteral("config/image_viewer.ini")));
    mFiles = mDir.filePath(QStringLiteral("files"));
    QDir().mkpath(mFiles);
}

// Resets both in-memory settings groups and deletes the ini file, so each window is built from
// defaults. Without this, settingsRoundTrip would leak its width, offset and format into later
// tests.
void TestViewerWindow::init()
{
    mDialogs = std::make_unique<ScriptedDialogs>();
    ViewerSettings::format() = ViewerSettings::Format();
    ViewerSettings::system() = ViewerSettings::System();
    QFile::remove(ViewerSettings::settingsPath());
}

// Destroys the dialog script after each test, ending whatever dialog handling it installed.
void TestViewerWindow::cleanup()
{
    mDialogs.reset();
}

QString TestViewerWindow::write(const QString &name, const QByteArray &bytes)
{
    const QString path = QDir(mFiles).filePath(name);
    writeFile(path, bytes);
    return path;
}

void TestViewerWindow::waitForRows(QAbstractItemModel *model, const QModelIndex &root, int rows)
{
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(root), rows, kWaitMs);
}

// What a window built from default settings shows: its docks, empty read-out labels, page 0,
// disabled history actions and a file list with a two-action context menu.
void TestViewerWindow::freshWindow()
{
    ZVImageViewer window;
    QCOMPARE(window.windowTitle(), QStringLiteral("DORAVAraz 1.1"));
    QVERIFY(window.findChild<QDockWidget *>(QStringLiteral("File System")));
    QVERIFY(window.findChild<QDockWidget *>(QStringLiteral("File Info")));
    // The log dock and log window exist only when system/enableLogOutputView is set, as
    // logDockWhenEnabled shows.
    QVERIFY(!window.findChild<QDockWidget *>(QStringLiteral("Ouput")));
    QVERIFY(!window.logWindow());
    QCOMPARE(window.currentPage(), 0);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(window.statusLabel(i)->text(), QStringLiteral("0, 0"));
    QCOMPARE(window.statusLabel(3)->text(), QString());
    // The Open action is bound to the standard New key sequence.
    QCOMPARE(window.action(QStringLiteral("&Open"))->shortcut(), QKeySequence(QKeySequence::New));
    QVERIFY(!window.action(QStringLiteral("goBack"))->isEnabled());
    QVERIFY(!window.action(QStringLiteral("goFrwd"))->isEnabled());
    QVERIFY(window.findChild<QWidget *>(QStringLiteral("centralWidget")));
    QCOMPARE(window.fileList()->contextMenuPolicy(), Qt::ActionsContextMenu);
    QCOMPARE(window.fileList()->actions().size(), 2);
}

// Values put into the global Format after the window is built are the ones found in the file after
// it closes, so saving reads the globals at close time. A second window then loads them back.
void TestViewerWindow::settingsRoundTrip()
{
    {
        ZVImageViewer window;
        ViewerSettings::format().width = 640;
        ViewerSettings::format().bayer_fmt = 5;
        ViewerSettings::format().offset = 12;
        window.show();
        // QWidget::close: the window's own close slot only clears the image page.
        static_cast<QWidget &>(window).close();
        QVERIFY(window.isHidden());
    }
    {
        // Reading in a separate scope ends this QSettings before the next window opens the same
        // file.
        QSettings s(ViewerSettings::settingsPath(), QSettings::IniFormat);
        QCOMPARE(s.value(QStringLiteral("system/MainWindow")).toString(), QStringLiteral("MainWindow"));
        QVERIFY(!s.value(QStringLiteral("system/geometry")).toByteArray().isEmpty());
        QCOMPARE(s.value(QStringLiteral("format/width")).toInt(), 640);
        // The test never sets height, so 800 is what the window writes when it is left alone.
        QCOMPARE(s.value(QStringLiteral("format/height")).toInt(), 800);
        QCOMPARE(s.value(QStringLiteral("format/bayer_fmt")).toInt(), 5);
    }
    // Resetting the in-memory format means the values checked below can only come from the file
    // read by the new window's constructor.
    ViewerSettings::format() = ViewerSettings::Format();
    ZVImageViewer again;
    QCOMPARE(ViewerSettings::format().width, 640);
    QCOMPARE(ViewerSettings::format().offset, 12);
    QCOMPARE(ViewerSettings::format().bayer_fmt, 5);
}

// Enables the log view in the file before the window is built, then checks that compare-viewer
// moves are written into the log browser, one line per call.
void TestViewerWindow::logDockWhenEnabled()
{
    {
        // QSettings writes its changes to disk at the latest when destroyed, so this scope ends
        // before the window constructor reads the file.
        QSettings s(ViewerSettings::settingsPath(), QSettings::IniFormat);
        s.setValue(QStringLiteral("system/enableLogOutputView"), true);
    }
    ZVImageViewer window;
    QVERIFY(window.findChild<QDockWidget *>(QStringLiteral("Ouput")));
    QVERIFY(window.logWindow());
    window.compareViewerMouseMoveXY(3, 4);
    window.compareViewerMouseMoveDeltaXY(5, 6);
    QCOMPARE(window.logWindow()->browser()->toPlainText(), QStringLiteral("[3, 4]\nDelta[5, 6]"));
}

// openFile returns whether the open was started; its outcome arrives through openFinished. A plain
// JPEG leaves every HDR choice disabled and unchecked, shows no box and is remembered as the last
// file.
void TestViewerWindow::openJpeg()
{
    ZVImageViewer window;
    QSignalSpy done(&window, &ZVImageViewer::openFinished);
    QVERIFY(window.openFile(write(QStringLiteral("a.jpg"), jpegBytes(40, 30))));
    QVERIFY(waitOpen(done));
    QVERIFY(window.currentItem());
    QCOMPARE(window.currentType(), 2);
    QCOMPARE(window.currentItem()->imageWidth(), 40);
    QVERIFY(window.action(QStringLiteral("Gray"))->isEnabled());
    QVERIFY(window.action(QStringLiteral("RGB"))->isEnabled());
    QVERIFY(window.action(QStringLiteral("RGB"))->isChecked());
    for (const char *name : {"Normal", "Hdr Short", "Hdr Mid", "Hdr Long"}) {
        QVERIFY(!window.action(QLatin1String(name))->isEnabled());
        QVERIFY(!window.action(QLatin1String(name))->isChecked());
    }
    QVERIFY(mDialogs->shown.isEmpty());
    QCOMPARE(ViewerSettings::lastFile(), QDir(mFiles).filePath(QStringLiteral("a.jpg")));
}

// A three-frame container opens on frame 4 with Hdr Mid checked. Normal stays disabled while Hdr
// Short and Hdr Long are offered.
void TestViewerWindow::openHdrContainer()
{
    ZVImageViewer window;
    QSignalSpy done(&window, &ZVImageViewer::openFinished);
    window.openFile(write(QStringLiteral("hdr.raw"), containerBytes(3)));
    QVERIFY(waitOpen(done));
    QCOMPARE(window.currentFrame(), 4);
    QVERIFY(window.action(QStringLiteral("Hdr Mid"))->isChecked());
    QVERIFY(!window.action(QStringLiteral("Normal"))->isEnabled());
    QVERIFY(window.action(QStringLiteral("Hdr Short"))->isEnabled());
    QVERIFY(window.action(QStringLiteral("Hdr Long"))->isEnabled());
}

// The Open action takes its file name from the scripted queue. Opening leaves the window on page
// 0, and each double click on the window toggles between pages 0 and 1.
void TestViewerWindow::openLeavesThePageAndDoubleClickShowsIt()
{
    ZVImageViewer window;
    QSignalSpy done(&window, &ZVImageViewer::openFinished);
    mDialogs->fileNames.enqueue(write(QStringLiteral("b.jpg"), jpegBytes(20, 20)));
    window.action(QStringLiteral("&Open"))->trigger();
    QVERIFY(waitOpen(done));
    QCOMPARE(window.currentPage(), 0);
    QTest::mouseDClick(&window, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    QCOMPARE(window.currentPage(), 1);
    QTest::mouseDClick(&window, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    QCOMPARE(window.currentPage(), 0);
}

// A headerless YUV file needs the format dialog. The callback supplies 640×480 NV12, the picture
// takes that size, and the choice stays in the format settings.
void TestViewerWindow::headerlessAskedForItsFormat()
{
    ZVImageViewer window;
    QSignalSpy done(&window, &ZVImageViewer::openFinished);
    const QString yuv = write(QStringLiteral("frame.yuv"), yuvFile(picture(640, 480), Yuv::NV12));
    mDialogs->onDialog = [](QDialog *d) { return acceptFormat(d, 640, 480, kFormatNV12); };
    window.openFile(yuv);
    QVERIFY(waitOpen(done));
    QCOMPARE(window.currentItem()->imageWidth(), 640);
    QCOMPARE(window.currentItem()->imageHeight(), 480);
    QCOMPARE(ViewerSettings::format().bayer_fmt, int(kFormatNV12));
    // Kept so that after the cancelled open the test can check that the same item is still shown,
    // not merely some item.
    imageViewer *shown = window.currentItem();
    // Cancel: the previous picture stays, no box.
    mDialogs->onDialog = nullptr;
    // With no callback the format dialog is not accepted, and the open reports false without a
    // message box.
    window.openFile(yuv);
    QVERIFY(!waitOpen(done));
    QCOMPARE(window.currentItem(), shown);
    QVERIFY(mDialogs->shown.isEmpty());
}

// A packed raw at 8 bits with zero row lengths opens as far as a result but cannot be shown. The
// error box appears and the previously shown JPEG stays current.
void TestViewerWindow::unshowableFileSaysSo()
{
    ZVImageViewer window;
    QSignalSpy done(&window, &ZVImageViewer::openFinished);
    window.openFile(write(QStringLiteral("c.jpg"), jpegBytes(10, 10)));
    QVERIFY(waitOpen(done));
    imageViewer *shown = window.currentItem();
    const QByteArray packed8 = packedRaw(4, 2, 8, 21, 0, 0, QByteArray(8, '\x40'));
    window.openFile(write(QStringLiteral("p8.raw"), packed8));
    QVERIFY(!waitOpen(done));
    QCOMPARE(mDialogs->messageTexts(), QStringList{"Error: Can not show the image."});
    QCOMPARE(window.currentItem(), shown);
}

// With nothing open, the RGB switch fails at once with a box, before any wait. On a one-frame
// container the long-frame switch fails through switchFinished(false) and leaves frame, type and
// the item's own frame unchanged.
void TestViewerWindow::switchesThatFail()
{
    ZVImageViewer window;
    QSignalSpy switched(&window, &ZVImageViewer::switchFinished);
    window.switchRgbScale();
    QCOMPARE(mDialogs->messageTexts(), QStringList{"Error: Can not set frame type to rgb"});
    QSignalSpy done(&window, &ZVImageViewer::openFinished);
    window.openFile(write(QStringLiteral("linear.raw"), containerBytes(1)));
    QVERIFY(waitOpen(done));
    // Clearing drops anything the failed RGB switch may have emitted, so switched[0] below is the
    // long-frame switch's result.
    switched.clear();
    window.switchHdrLong();
    QTRY_COMPARE_WITH_TIMEOUT(switched.size(), 1, kWaitMs);
    QCOMPARE(switched[0][0].toBool(), false);
    QCOMPARE(mDialogs->messageTexts().last(), QStringLiteral("Error: Can not set frame mode to hdr long"));
    QCOMPARE(window.currentFrame(), 1);
    QCOMPARE(window.currentType(), 2);
    QCOMPARE(window.currentItem()->currentFrame(), 1);
}

// Gray turns the type to 4 with a Grayscale8 picture. The long frame (8) keeps the gray type. Each
// switch updates its checked action and clears the other choice in its group.
void TestViewerWindow::switchesThatWork()
{
    ZVImageViewer window;
    QSignalSpy done(&window, &ZVImageViewer::openFinished);
    window.openFile(write(QStringLiteral("hdr2.raw"), containerBytes(3)));
    QVERIFY(waitOpen(done));
    QSignalSpy switched(&window, &ZVImageViewer::switchFinished);
    window.switchGrayScale();
    QTRY_COMPARE_WITH_TIMEOUT(switched.size(), 1, kWaitMs);
    QVERIFY(switched[0][0].toBool());
    QCOMPARE(window.currentType(), 4);
    QCOMPARE(window.currentItem()->picture()->format(), QImage::Format_Grayscale8);
    QVERIFY(window.action(QStringLiteral("Gray"))->isChecked());
    QVERIFY(!window.action(QStringLiteral("RGB"))->isChecked());
    window.switchHdrLong();
    QTRY_COMPARE_WITH_TIMEOUT(switched.size(), 2, kWaitMs);
    QCOMPARE(window.currentFrame(), 8);
    QCOMPARE(window.currentType(), 4);
    QVERIFY(window.action(QStringLiteral("Hdr Long"))->isChecked());
    QVERIFY(!window.action(QStringLiteral("Hdr Mid"))->isChecked());
    // Two switches at once: the second builds on the first (short frame, in RGB).
    window.switchRgbScale();
    // Issued without waiting for the RGB switch. The test waits only for the frame to reach 2,
    // then expects the RGB type as well, so the queued switch must not undo the earlier one.
    window.switchShort();
    QTRY_COMPARE_WITH_TIMEOUT(window.currentFrame(), 2, kWaitMs);
    QCOMPARE(window.currentType(), 2);
    QCOMPARE(window.currentItem()->picture()->format(), QImage::Format_RGB888);
    QVERIFY(window.action(QStringLiteral("Hdr Short"))->isChecked());
    QVERIFY(window.action(QStringLiteral("RGB"))->isChecked());
    QVERIFY(mDialogs->shown.isEmpty());
}

// Three failure paths each emit openFinished: an empty name passed directly, the Open dialog with
// no name queued, and a file with no bytes. Each path adds exactly one box, in this order.
void TestViewerWindow::fileNameErrors()
{
    ZVImageViewer window;
    QSignalSpy done(&window, &ZVImageViewer::openFinished);
    QVERIFY(!window.openFile(QString()));
    window.action(QStringLiteral("&Open"))->trigger(); // the dialog is cancelled
    window.openFile(write(QStringLiteral("empty.bin"), QByteArray()));
    QTRY_COMPARE_WITH_TIMEOUT(done.size(), 3, kWaitMs);
    QCOMPARE(mDialogs->messageTexts(),
             (QStringList{"file name error: file name can not be empty", "file name error: file name can not be empty",
                          "file unknown: file can not be recognized"}));
}

// Here close() is the window's own slot, as settingsRoundTrip notes. It drops the current item and
// empties the scene but leaves the window visible. After that, a switch has nothing to act on and
// reports so.
void TestViewerWindow::closeClearsTheImagePage()
{
    ZVImageViewer window;
    window.resize(1000, 800);
    window.showPage(1);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy done(&window, &ZVImageViewer::openFinished);
    window.openFile(write(QStringLiteral("e.jpg"), jpegBytes(16, 16)));
    QVERIFY(waitOpen(done));
    auto *view = window.findChild<GraphicsView *>();
    QVERIFY(view->scene()->items().size() >= 1);
    // A double click on empty space of the image page goes back to the list.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    QCOMPARE(window.currentPage(), 0);
    window.close();
    QVERIFY(!window.currentItem());
    QVERIFY(view->scene()->items().isEmpty());
    QVERIFY(window.isVisible());
    // The switches then have nothing to switch.
    window.switchGrayScale();
    QCOMPARE(mDialogs->messageTexts(), QStringList{"Error: Can not set frame type to grayscale"});
}

// Read-outs are driven by calling on_mouseMovePoint directly. The point is mapped from item
// coordinates through the scene to the viewport, so it lands on the picture wherever the view has
// placed it.
void TestViewerWindow::readOutLabels()
{
    ZVImageViewer window;
    window.resize(1200, 900);
    window.showPage(1);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy done(&window, &ZVImageViewer::openFinished);
    window.openFile(write(QStringLiteral("d.jpg"), jpegBytes(80, 60)));
    QVERIFY(waitOpen(done));
    auto *view = window.findChild<GraphicsView *>();
    QVERIFY(view);
    // The .5 offsets put the point in the middle of pixel (10, 20), so mapping and truncation both
    // give 10 and 20 in label 2.
    const QPoint over = view->mapFromScene(window.currentItem()->mapToScene(QPointF(10.5, 20.5)));
    window.on_mouseMovePoint(over);
    QCOMPARE(window.statusLabel(0)->text(), QStringLiteral("%1, %2").arg(over.x()).arg(over.y()));
    QVERIFY(window.statusLabel(2)->text().startsWith(QStringLiteral("10, 20[")));
    const QString third = window.statusLabel(2)->text();
    // A point off the picture updates label 0 but leaves label 2 holding the last pixel read.
    window.on_mouseMovePoint(QPoint(1, 1));
    QCOMPARE(window.statusLabel(0)->text(), QStringLiteral("1, 1"));
    QCOMPARE(window.statusLabel(2)->text(), third);
    // The grid's read-out uses label 0 as "(x, y)[n]", here with 1 for the true argument.
    window.compareViewerMouseMove(QPoint(7, 8), true);
    QCOMPARE(window.statusLabel(0)->text(), QStringLiteral("(7, 8)[1]"));
}

// True when the label has room for its whole text.
bool textFits(const QLabel *label)
{
    return label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width() - 2 * label->margin();
}

// A 2688×1520 white PNG gives the widest pixel read-out: four-digit coordinates and 255 in every
// channel. Afterwards each of the first three labels must still fit its whole text.
void TestViewerWindow::readOutCutTheBlueValue()
{
    ZVImageViewer window;
    window.showPage(1);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QImage white(2688, 1520, QImage::Format_RGB888);
    white.fill(Qt::white);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(white.save(&buffer, "PNG"));
    QSignalSpy done(&window, &ZVImageViewer::openFinished);
    window.openFile(write(QStringLiteral("white.png"), png));
    QVERIFY(waitOpen(done));
    auto *view = window.findChild<GraphicsView *>();
    // Near the last pixel: four-digit coordinates and three-digit values in every channel.
    const QPoint corner = view->mapFromScene(window.currentItem()->mapToScene(QPointF(2680.5, 1510.5)));
    window.on_mouseMovePoint(corner);
    const QString widest = window.statusLabel(2)->text();
    QVERIFY2(QRegularExpression(QStringLiteral("^26\\d\\d, 15\\d\\d\\[255, 255, 255\\]$")).match(widest).hasMatch(),
             qPrintable(widest));
    // Far out of the picture: long negative scene coordinates; the grid's read-out in label 0.
    window.imagePage()->zoomOut(500);
    window.on_mouseMovePoint(QPoint(0, 0));
    QVERIFY2(window.statusLabel(1)->text().startsWith(QLatin1Char('-')), qPrintable(window.statusLabel(1)->text()));
    QCOMPARE(window.statusLabel(2)->text(), widest);
    window.compareViewerMouseMove(QPoint(-12345, -23456), true);
    QCOMPARE(window.statusLabel(0)->text(), QStringLiteral("(-12345, -23456)[1]"));
    for (int i = 0; i < 3; ++i)
        QTRY_VERIFY2(textFits(window.statusLabel(i)), qPrintable(window.statusLabel(i)->text()));
}

// itemAt confirms that the picture is under the centre point, so the clicks below land on the
// picture rather than on empty scene.
void TestViewerWindow::doubleClickOnThePictureDidNothing()
{
    ZVImageViewer window;
    window.resize(1000, 800);
    window.showPage(1);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy done(&window, &ZVImageViewer::openFinished);
    window.openFile(write(QStringLiteral("big.jpg"), jpegBytes(400, 300)));
    QVERIFY(waitOpen(done));
    auto *view = window.findChild<GraphicsView *>();
    const QPoint centre = view->mapFromScene(window.currentItem()->mapToScene(QPointF(200, 150)));
    QCOMPARE(view->itemAt(centre), static_cast<QGraphicsItem *>(window.currentItem()));
    // On the picture: back to the file list.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    QCOMPARE(window.currentPage(), 0);
    // A double click on the window turns to the picture again, and one on the picture back.
    QTest::mouseDClick(&window, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    QCOMPARE(window.currentPage(), 1);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    QCOMPARE(window.currentPage(), 0);
    // The right button turns nothing.
    window.showPage(1);
    QTest::mouseDClick(view->viewport(), Qt::RightButton, Qt::NoModifier, centre);
    QCOMPARE(window.currentPage(), 1);
}

// A 16×16 JPEG whose header claims 8200×8200 is reported as unrecognised and nothing becomes
// current. A compare that includes an SVG declaring 60000×60000 fails the same way: one more box,
// compareFinished(false) and an empty grid.
void TestViewerWindow::hugePictureHeaderIsNotRecognized()
{
    ZVImageViewer window;
    QSignalSpy done(&window, &ZVImageViewer::openFinished);
    const QString huge = write(QStringLiteral("huge.jpg"), HostilePictures::withJpegSize(jpegBytes(16, 16), 8200, 8200));
    window.openFile(huge);
    QVERIFY(!waitOpen(done));
    QVERIFY(!window.currentItem());
    QCOMPARE(mDialogs->messageTexts(), QStringList{"file unknown: file can not be recognized"});
    // Compared beside a picture that opens: the same box, no grid.
    const QString dir = mDir.filePath(QStringLiteral("hostile"));
    QDir().mkpath(dir);
    writeFile(QDir(dir).filePath(QStringLiteral("a.jpg")), jpegBytes(8, 8));
    writeFile(QDir(dir).filePath(QStringLiteral("b.svg")),
              QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"60000\" height=\"60000\"/>"));
    window.goToPath(dir);
    QFileSystemModel *model = window.fileList()->fileModel();
    const QModelIndex root = window.fileList()->rootIndex();
    // Both files must be listed before rows 0 and 1 can be selected.
    waitForRows(model, root, 2);
    for (int i = 0; i < 2; ++i)
        window.fileList()->selectionModel()->select(model->index(i, 0, root), QItemSelectionModel::Select);
    QSignalSpy compared(&window, &ZVImageViewer::compareFinished);
    window.goCompare();
    QVERIFY(compared.wait(kWaitMs));
    QVERIFY(!compared[0][0].toBool());
    QCOMPARE(mDialogs->messageTexts().size(), 2);
    QCOMPARE(mDialogs->messageTexts().last(), QStringLiteral("file unknown: file can not be recognized"));
    QVERIFY(window.compareGrid()->cells().isEmpty());
}

// A single selected file is refused at once with a warning and the window stays on the list. The
// text is compared exactly as the window shows it.
void TestViewerWindow::compareNeedsTwo()
{
    const QString dir = mDir.filePath(QStringLiteral("one"));
    QDir().mkpath(dir);
    writeFile(QDir(dir).filePath(QStringLiteral("x.jpg")), jpegBytes(8, 8));
    ZVImageViewer window;
    window.goToPath(dir);
    QFileSystemModel *model = window.fileList()->fileModel();
    waitForRows(model, window.fileList()->rootIndex(), 1);
    window.fileList()->selectionModel()->select(model->index(0, 0, window.fileList()->rootIndex()),
                                                QItemSelectionModel::Select);
    window.goCompare();
    QCOMPARE(mDialogs->messageTexts(), QStringList{"Warn: Plaese select at least  two image!!!"});
    QCOMPARE(window.currentPage(), 0);
}

// Four JPEGs 30 to 33 pixels wide plus a one-frame container open in a grid of six cells. The
// first five hold pictures and the sixth is empty. Cell 3 carries the name 1-0, and a double click
// on the grid returns to the list.
void TestViewerWindow::compareFive()
{
    const QString dir = mDir.filePath(QStringLiteral("five"));
    QDir().mkpath(dir);
    for (int i = 0; i < 4; ++i)
        writeFile(QDir(dir).filePath(QStringLiteral("p%1.jpg").arg(i)), jpegBytes(30 + i, 20));
    writeFile(QDir(dir).filePath(QStringLiteral("p4.raw")), containerBytes(1));
    ZVImageViewer window;
    window.goToPath(dir);
    QFileSystemModel *model = window.fileList()->fileModel();
    const QModelIndex root = window.fileList()->rootIndex();
    waitForRows(model, root, 5);
    for (int i = 0; i < 5; ++i)
        window.fileList()->selectionModel()->select(model->index(i, 0, root), QItemSelectionModel::Select);
    QSignalSpy compared(&window, &ZVImageViewer::compareFinished);
    window.goCompare();
    QVERIFY(compared.wait(kWaitMs));
    QVERIFY(compared[0][0].toBool());
    QCOMPARE(window.currentPage(), 2);
    const auto &cells = window.compareGrid()->cells();
    QCOMPARE(cells.size(), 6);
    for (int i = 0; i < 5; ++i)
        QVERIFY(cells[i]->item());
    QVERIFY(!cells[5]->item());
    QCOMPARE(cells[3]->name(), QStringLiteral("1-0"));
    QVERIFY(mDialogs->shown.isEmpty());
    // A double click on the grid goes back to the list.
    window.compareViewerDoubleClicked();
    QCOMPARE(window.currentPage(), 0);
}

// Nine files exceed the limit of eight: the compare is refused with a warning before any grid is
// built.
void TestViewerWindow::compareNineIsRefused()
{
    const QString dir = mDir.filePath(QStringLiteral("nine"));
    QDir().mkpath(dir);
    for (int i = 0; i < 9; ++i)
        writeFile(QDir(dir).filePath(QStringLiteral("n%1.jpg").arg(i)), jpegBytes(8, 8));
    ZVImageViewer window;
    window.goToPath(dir);
    QFileSystemModel *model = window.fileList()->fileModel();
    const QModelIndex root = window.fileList()->rootIndex();
    waitForRows(model, root, 9);
    for (int i = 0; i < 9; ++i)
        window.fileList()->selectionModel()->select(model->index(i, 0, root), QItemSelectionModel::Select);
    window.goCompare();
    QCOMPARE(mDialogs->messageTexts(), QStringList{"Warn: Please select at most eight images!"});
    QCOMPARE(window.currentPage(), 0);
    QVERIFY(window.compareGrid()->cells().isEmpty());
}

// A failed compare keeps the grid it had. After a grid of two JPEGs, adding an empty file makes
// the next compare fail with one box, and the grid still holds the same two cell objects.
void TestViewerWindow::compareUnknownFileKeepsGrid()
{
    const QString dir = mDir.filePath(QStringLiteral("withempty"));
    QDir().mkpath(dir);
    writeFile(QDir(dir).filePath(QStringLiteral("a.jpg")), jpegBytes(8, 8));
    writeFile(QDir(dir).filePath(QStringLiteral("b.jpg")), jpegBytes(9, 8));
    writeFile(QDir(dir).filePath(QStringLiteral("c.bin")), QByteArray());
    ZVImageViewer window;
    window.goToPath(dir);
    QFileSystemModel *model = window.fileList()->fileModel();
    const QModelIndex root = window.fileList()->rootIndex();
    waitForRows(model, root, 3);
    QSignalSpy compared(&window, &ZVImageViewer::compareFinished);
    // First the two pictures: a grid of two.
    QModelIndexList pictures;
    // The listing order is not assumed, so only the .jpg rows are picked by name.
    for (int i = 0; i < 3; ++i)
        if (model->fileName(model->index(i, 0, root)).endsWith(QLatin1String(".jpg")))
            window.fileList()->selectionModel()->select(model->index(i, 0, root), QItemSelectionModel::Select);
    window.goCompare();
    QVERIFY(compared.wait(kWaitMs));
    QCOMPARE(window.compareGrid()->cells().size(), 2);
    compareViewItem *first = window.compareGrid()->cells()[0];
    // Then all three: the empty file is not recognised and the grid stays.
    for (int i = 0; i < 3; ++i)
        window.fileList()->selectionModel()->select(model->index(i, 0, root), QItemSelectionModel::Select);
    window.goCompare();
    QVERIFY(compared.wait(kWaitMs));
    QVERIFY(!compared.last()[0].toBool());
    QCOMPARE(mDialogs->messageTexts(), QStringList{"file unknown: file can not be recognized"});
    QCOMPARE(window.compareGrid()->cells().size(), 2);
    QCOMPARE(window.compareGrid()->cells()[0], first);
}

// Each row's budget comes from roomFor over the files expected to fit, so it follows whatever the
// cost functions report rather than fixed byte counts.
void TestViewerWindow::compareBeyondTheBudget_data()
{
    // Files in selection order (see compareFile), the budget in bytes and which open.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<qint64>("budget");
    QTest::addColumn<QVector<bool>>("opened");
    const QString small = QStringLiteral("jpg 40x30"), raw = QStringLiteral("raw 64x32"),
                  yuv = QStringLiteral("nv12 64x32");
    QTest::newRow("five, room for three")
        << times(5, small) << roomFor(times(3, small)) << QVector<bool>{true, true, true, false, false};
    QTest::newRow("eight, room for four") << times(8, small) << roomFor(times(4, small))
                                          << QVector<bool>{true, true, true, true, false, false, false, false};
    // The budget fits two small pictures. The larger middle file is skipped and the third still
    // opens, so one refused file does not stop the ones after it.
    QTest::newRow("a small one after a large one")
        << QStringList{small, "jpg 80x60", small} << roomFor({small, small}) << QVector<bool>{true, false, true};
    // Room for what two pictures decode to, but not for the second one's peak beside the
    // first one's pixels.
    QTest::newRow("decoded bytes of two, peaks of one")
        << times(3, small) << qint64(2 * 40 * 30 * 4) << QVector<bool>{true, false, false};
    // Raw and YUV files hold their bytes and a rendered copy: they count as much.
    QTest::newRow("raws, room for two") << times(3, raw) << roomFor({raw, raw}) << QVector<bool>{true, true, false};
    QTest::newRow("YUV files, room for two")
        << times(3, yuv) << roomFor({yuv, yuv}) << QVector<bool>{true, true, false};
    QTest::newRow("a picture after a raw, room for the raw")
        << QStringList{raw, small} << roomFor({raw}) << QVector<bool>{true, false};
    QTest::newRow("a raw after a picture, room for both")
        << QStringList{small, yuv, raw} << roomFor({small, yuv}) << QVector<bool>{true, true, false};
}

// Files that each fit the viewer's bounds but together exceed the compare's budget:
// those beyond it are not loaded and get an empty cell titled with their file, the
// others open, a decoded picture showing its own pixels rather than a copy, and the
// "file can not be recognized" box says so once.
void TestViewerWindow::compareBeyondTheBudget()
{
    QFETCH(QStringList, files);
    QFETCH(qint64, budget);
    QFETCH(QVector<bool>, opened);
    // Each data row gets its own folder named after its tag, with spaces turned into dashes, so
    // rows never share files.
    const QString dir = mDir.filePath(QStringLiteral("budget-%1").arg(QTest::currentDataTag()).replace(' ', '-'));
    QDir().mkpath(dir);
    QStringList paths;
    for (int i = 0; i < files.size(); ++i) {
        // Files are named p0, p1 and so on, with the kind as suffix (p2.nv12, for instance), and
        // are selected in the order of files.
        const QString path = QDir(dir).filePath(QStringLiteral("p%1.%2").arg(i).arg(files[i].section(' ', 0, 0)));
        writeFile(path, compareFile(files[i]));
        paths << path;
    }
    // Every nv12 file has no header and so brings up the format dialog. The callback answers with
    // 64×32 NV12, the size compareFile gave those files.
    mDialogs->onDialog = [](QDialog *d) { return acceptFormat(d, 64, 32, kFormatNV12); };
    ZVImageViewer window;
    window.setCompareBudget(budget);
    window.goToPath(dir);
    QFileSystemModel *model = window.fileList()->fileModel();
    const QModelIndex root = window.fileList()->rootIndex();
    waitForRows(model, root, files.size());
    for (const QString &path : qAsConst(paths))
        window.fileList()->selectionModel()->select(model->index(path), QItemSelectionModel::Select);
    QSignalSpy compared(&window, &ZVImageViewer::compareFinished);
    window.goCompare();
    QVERIFY(compared.wait(kWaitMs));
    // The compare reports success even when some files are left out for lack of budget.
    QVERIFY(compared[0][0].toBool());
    QCOMPARE(window.currentPage(), 2);
    const auto &cells = window.compareGrid()->cells();
    QVERIFY(cells.size() >= files.size());
    for (int i = 0; i < files.size(); ++i) {
        QCOMPARE(cells[i]->item() != nullptr, opened[i]);
        // Every cell, loaded or not, is titled with the path of its file in selection order.
        QCOMPARE(cells[i]->captionPath(), paths[i]);
        if (!opened[i])
            continue;
        const imageViewer *item = cells[i]->item();
        const QStringList size = files[i].section(' ', 1).split('x');
        QCOMPARE(item->picture()->size(), QSize(size[0].toInt(), size[1].toInt()));
        // A JPEG cell's picture points straight into its object's buffer. Raw and YUV cells show a
        // rendered copy, so for them the pointers differ.
        QCOMPARE(item->picture()->constBits() == item->object()->buffer(), files[i].startsWith("jpg"));
    }
    // However many files are skipped, exactly one box is shown.
    QCOMPARE(mDialogs->messageTexts(), QStringList{"file unknown: file can not be recognized"});
}

// released tells whether the first grid must give up its pictures before the second compare's
// files load. It is false only when the budget has room for both sets in sequence.
void TestViewerWindow::compareWhileAGridIsShown_data()
{
    // The files of a first compare, then of a second, the budget, whether the first
    // grid lets go of its pictures before the second's files load, and which of the
    // second open (as they would with nothing shown).
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("second");
    QTest::addColumn<qint64>("budget");
    QTest::addColumn<bool>("released");
    QTest::addColumn<QVector<bool>>("opened");
    const QString small = QStringLiteral("jpg 40x30"), other = QStringLiteral("jpg 41x30"),
                  raw = QStringLiteral("raw 64x32"), yuv = QStringLiteral("nv12 64x32");
    QTest::newRow("the second fits beside the first")
        << QStringList{small, small} << QStringList{other, other} << roomFor({small, small, other, other}) << false
        << QVector<bool>{true, true};
    QTest::newRow("the second needs what the first holds")
        << QStringList{small, small} << QStringList{other, other} << roomFor({other, other}) << true
        << QVector<bool>{true, true};
    QTest::newRow("pictures after raws") << QStringList{raw, raw} << QStringList{small, other, small}
                                         << roomFor({raw, raw}) << true << QVector<bool>{true, true, true};
    QTest::newRow("YUV files after pictures, room for one")
        << QStringList{small, other} << QStringList{yuv, yuv} << roomFor({yuv}) << true << QVector<bool>{true, false};
}

// A compare while another grid is shown: the shown pictures count until they are let
// go of. When the new files do not fit beside them, every shown cell shows a still in
// place of its picture before the new files load; the new compare opens what it would
// with nothing shown.
void TestViewerWindow::compareWhileAGridIsShown()
{
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(qint64, budget);
    QFETCH(bool, released);
    QFETCH(QVector<bool>, opened);
    // Each row gets its own folder, as in compareBeyondTheBudget.
    const QString dir = mDir.filePath(QStringLiteral("shown-%1").arg(QTest::currentDataTag()).replace(' ', '-'));
    QDir().mkpath(dir);
    QStringList firstPaths, secondPaths;
    const QStringList all = first + second;
    for (int i = 0; i < all.size(); ++i) {
        const QString path = QDir(dir).filePath(QStringLiteral("f%1.%2").arg(i).arg(all[i].section(' ', 0, 0)));
        writeFile(path, compareFile(all[i]));
        (i < first.size() ? firstPaths : secondPaths) << path;
    }
    mDialogs->onDialog = [](QDialog *d) { return acceptFormat(d, 64, 32, kFormatNV12); };
    ZVImageViewer window;
    window.resize(800, 600);
    window.show();
    window.setCompareBudget(budget);
    window.goToPath(dir);
    QFileSystemModel *model = window.fileList()->fileModel();
    const QModelIndex root = window.fileList()->rootIndex();
    waitForRows(model, root, all.size());
    // Clears the selection first, so each compare sees exactly the paths given and nothing left
    // from the previous one.
    const auto compare = [&](const QStringList &paths) {
        window.fileList()->selectionModel()->clearSelection();
        for (const QString &path : paths)
            window.fileList()->selectionModel()->select(model->index(path), QItemSelectionModel::Select);
        window.goCompare();
    };
    QSignalSpy compared(&window, &ZVImageViewer::compareFinished);
    compare(firstPaths);
    QVERIFY(compared.wait(kWaitMs));
    QVERIFY(compared[0][0].toBool());
    QVector<QPointer<compareViewItem>> shown;
    for (compareViewItem *cell : window.compareGrid()->cells()) {
        QVERIFY(cell->item());
        shown << cell;
    }
    // The first grid must hold a non-zero byte count, or the released check below could pass
    // without anything being freed.
    QVERIFY(window.compareGrid()->heldBytes() > 0);
    // What the shown cells hold when the new files start loading.
    int loading = 0;
    // Connected only after the first compare, so the lambda sees just the second compare's
    // loading. A failing QVERIFY inside it returns from the lambda only, but QTest still records
    // the failure.
    connect(&window, &ZVImageViewer::compareLoading, this, [&]() {
        ++loading;
        for (const QPointer<compareViewItem> &cell : shown) {
            QVERIFY(cell);
            QCOMPARE(cell->item() == nullptr, released);
            QCOMPARE(cell->still() != nullptr, released);
            if (released)
                QVERIFY(!cell->still()->pixmap(Qt::ReturnByValue).isNull());
        }
        QCOMPARE(window.compareGrid()->heldBytes() == 0, released);
    });
    compared.clear();
    compare(secondPaths);
    QVERIFY(compared.wait(kWaitMs));
    // compareLoading fires exactly once for the second compare.
    QCOMPARE(loading, 1);
    QVERIFY(compared[0][0].toBool());
    // Whether or not they were released early, all of the first grid's cells are destroyed once
    // the new grid replaces them.
    for (const QPointer<compareViewItem> &cell : shown)
        QVERIFY(!cell);
    const auto &cells = window.compareGrid()->cells();
    for (int i = 0; i < second.size(); ++i) {
        QCOMPARE(cells[i]->item() != nullptr, opened[i]);
        QCOMPARE(cells[i]->captionPath(), secondPaths[i]);
    }
}

// push returns true only when it records a new entry. Pushing the entry just before the index
// moves back to it without recording, and back() only reads that entry. From A, B, C at index 2:
// push B goes to 1, push A goes to 0, then push D drops B and C and leaves A, D. Pushing the
// current entry again adds nothing.
void TestViewerWindow::historyPure()
{
    PathHistory h;
    QVERIFY(h.push(QStringLiteral("A")));
    QVERIFY(h.push(QStringLiteral("B")));
    QVERIFY(h.push(QStringLiteral("C")));
    QCOMPARE(h.index(), 2);
    QCOMPARE(h.back(), QStringLiteral("B"));
    QVERIFY(!h.push(QStringLiteral("B"))); // shown without recording
    QCOMPARE(h.back(), QStringLiteral("A"));
    QVERIFY(!h.push(QStringLiteral("A")));
    QCOMPARE(h.index(), 0);
    QVERIFY(!h.canBack());
    QVERIFY(h.canForward());
    QVERIFY(h.push(QStringLiteral("D")));
    QCOMPARE(h.entries(), (QStringList{"A", "D"}));
    QVERIFY(!h.canForward());
    QVERIFY(!h.push(QStringLiteral("D")));
    QCOMPARE(h.entries().size(), 2);
}

// goToPath records into the window's history. The back and forward actions move through it, update
// the path box and the current directory, and enable themselves from canBack and canForward.
void TestViewerWindow::historyInWindow()
{
    QStringList dirs;
    for (const char *name : {"A", "B", "C", "D"}) {
        dirs << mDir.filePath(QStringLiteral("h/") + QLatin1String(name));
        QDir().mkpath(dirs.last());
    }
    ZVImageViewer window;
    QAction *back = window.action(QStringLiteral("goBack"));
    QAction *forward = window.action(QStringLiteral("goFrwd"));
    window.goToPath(dirs[0]);
    window.goToPath(dirs[1]);
    window.goToPath(dirs[2]);
    QCOMPARE(window.history().index(), 2);
    QVERIFY(back->isEnabled());
    back->trigger();
    back->trigger();
    QCOMPARE(window.history().index(), 0);
    QVERIFY(!back->isEnabled());
    QVERIFY(forward->isEnabled());
    QCOMPARE(window.pathBox()->text(), dirs[0]);
    QCOMPARE(ViewerSettings::currentDirectory(), dirs[0]);
    forward->trigger();
    QCOMPARE(window.history().index(), 1);
    back->trigger();
    // After going back to index 0, a new path drops the forward entries, leaving A, D. Repeating D
    // adds nothing.
    window.goToPath(dirs[3]);
    QCOMPARE(window.history().entries(), (QStringList{dirs[0], dirs[3]}));
    QVERIFY(!forward->isEnabled());
    window.goToPath(dirs[3]);
    QCOMPARE(window.history().entries().size(), 2);
    // Up from the root stays at the root. Up from D goes to its parent folder h.
    window.goToPath(QStringLiteral("/"));
    window.action(QStringLiteral("up"))->trigger();
    QCOMPARE(ViewerSettings::currentDirectory(), QStringLiteral("/"));
    window.goToPath(dirs[3]);
    window.action(QStringLiteral("up"))->trigger();
    QCOMPARE(ViewerSettings::currentDirectory(), mDir.filePath(QStringLiteral("h")));
    window.action(QStringLiteral("home"))->trigger();
    QCOMPARE(ViewerSettings::currentDirectory(), QDir::homePath());
}

// Return in the path box navigates and records the path. An invalid path shows an error box and
// puts the previous directory back in the box. Selecting a row in the tree and calling
// fileSystemTreeToDir makes that row's directory current.
void TestViewerWindow::pathBoxAndTree()
{
    const QString dir = mDir.filePath(QStringLiteral("typed"));
    QDir().mkpath(dir);
    ZVImageViewer window;
    window.goToPath(mFiles);
    window.pathBox()->setText(dir);
    QTest::keyClick(window.pathBox(), Qt::Key_Return);
    QCOMPARE(ViewerSettings::currentDirectory(), dir);
    QCOMPARE(window.history().entries().last(), dir);
    window.pathBox()->setText(QStringLiteral("/no/such/folder"));
    window.toolBarToDir();
    QCOMPARE(mDialogs->messageTexts(), QStringList{"Error: Invalid Path: /no/such/folder"});
    QCOMPARE(window.pathBox()->text(), dir);
    // A click in the tree makes its directory current.
    FileSystemTree *tree = window.fileTree();
    const QModelIndex index = tree->fileModel()->index(mFiles);
    QVERIFY(index.isValid());
    tree->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    window.fileSystemTreeToDir(index);
    QCOMPARE(ViewerSettings::currentDirectory(), mFiles);
    QCOMPARE(window.pathBox()->text(), mFiles);
}

// The folder has four entries: sub and empty as directories, one.jpg and two.raw as files. The
// list and the tree each reach two rows of them. The tree reports children only where a
// subdirectory exists, never for a column other than 0, and always for its invisible root. Columns
// 1 and 3 are hidden.
void TestViewerWindow::listAndTreeShowFilesAndDirectories()
{
    const QString dir = mDir.filePath(QStringLiteral("mixed"));
    QDir().mkpath(dir + QStringLiteral("/sub/leaf"));
    QDir().mkpath(dir + QStringLiteral("/empty"));
    writeFile(dir + QStringLiteral("/one.jpg"), jpegBytes(4, 4));
    writeFile(dir + QStringLiteral("/two.raw"), QByteArray(10, 'x'));
    listViewer list;
    showDirectory(&list, dir);
    waitForRows(list.fileModel(), list.rootIndex(), 2);
    FileSystemTree tree;
    FileSystemModel *model = tree.fileModel();
    const QModelIndex root = model->index(dir);
    // Starts loading the folder's rows, which the wait below then polls for.
    model->fetchMore(root);
    waitForRows(model, root, 2);
    QVERIFY(model->hasChildren(model->index(dir + QStringLiteral("/sub"))));
    QVERIFY(!model->hasChildren(model->index(dir + QStringLiteral("/empty"))));
    QVERIFY(!model->hasChildren(model->index(dir + QStringLiteral("/sub/leaf"))));
    QVERIFY(!model->hasChildren(model->index(0, 1, root)));
    QVERIFY(model->hasChildren(QModelIndex()));
    QVERIFY(tree.isColumnHidden(1) && tree.isColumnHidden(3));
}

// A middle click emits doubleClicked for the selected index when exactly one is selected, even at
// a point near the viewport's corner. With two selected, nothing is emitted.
void TestViewerWindow::middleClickOpensOne()
{
    const QString dir = mDir.filePath(QStringLiteral("middle"));
    QDir().mkpath(dir);
    writeFile(dir + QStringLiteral("/m1.jpg"), jpegBytes(6, 6));
    writeFile(dir + QStringLiteral("/m2.jpg"), jpegBytes(6, 6));
    listViewer list;
    list.resize(400, 300);
    showDirectory(&list, dir);
    waitForRows(list.fileModel(), list.rootIndex(), 2);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QSignalSpy opened(&list, &QAbstractItemView::doubleClicked);
    const QModelIndex first = list.fileModel()->index(0, 0, list.rootIndex());
    const QModelIndex second = list.fileModel()->index(1, 0, list.rootIndex());
    list.selectionModel()->select(first, QItemSelectionModel::ClearAndSelect);
    QTest::mouseClick(list.viewport(), Qt::MiddleButton, Qt::NoModifier, QPoint(390, 290));
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened[0][0].toModelIndex(), first);
    list.selectionModel()->select(first, QItemSelectionModel::Select);
    list.selectionModel()->select(second, QItemSelectionModel::Select);
    QTest::mouseClick(list.viewport(), Qt::MiddleButton, Qt::NoModifier, QPoint(390, 290));
    QCOMPARE(opened.size(), 1);
}

// Of four drops, only the two with URLs and a non-null source emit dropOp. The flag in argument 1
// is true for a drop from the tree itself and false for one from the list. Argument 0 carries the
// modifiers and argument 2 the path. The files are still in place afterwards.
void TestViewerWindow::treeDrops()
{
    const QString dir = mDir.filePath(QStringLiteral("drops"));
    QDir().mkpath(dir + QStringLiteral("/moved"));
    writeFile(dir + QStringLiteral("/f.jpg"), jpegBytes(4, 4));
    FileSystemTree tree;
    listViewer list;
    QSignalSpy drops(&tree, &FileSystemTree::dropOp);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(dir + QStringLiteral("/moved"))});
    tree.handleDrop(&tree, &data, Qt::ControlModifier);
    data.setUrls({QUrl::fromLocalFile(dir + QStringLiteral("/f.jpg"))});
    tree.handleDrop(&list, &data, Qt::NoModifier);
    QMimeData noUrls;
    noUrls.setText(QStringLiteral("x"));
    tree.handleDrop(&list, &noUrls, Qt::NoModifier);
    tree.handleDrop(nullptr, &data, Qt::NoModifier);
    QCOMPARE(drops.size(), 2);
    QCOMPARE(drops[0][1].toBool(), true);
    QCOMPARE(drops[0][2].toString(), dir + QStringLiteral("/moved"));
    QCOMPARE(drops[0][0].value<Qt::KeyboardModifiers>(), Qt::KeyboardModifiers(Qt::ControlModifier));
    QCOMPARE(drops[1][1].toBool(), false);
    QVERIFY(QFileInfo::exists(dir + QStringLiteral("/moved")));
    QVERIFY(QFileInfo::exists(dir + QStringLiteral("/f.jpg")));
}

// Settings say offset 200, format 7 and edian 0, yet the dialog opens with a skip of 99, no format
// selected, big endian and unpacked. Accepting it with little endian chosen stores offset 99,
// format 0 and edian 1 in both the settings and the image's layout.
void TestViewerWindow::formatDialog()
{
    unknownObject image(QStringLiteral("x"));
    ViewerSettings::format().offset = 200;
    ViewerSettings::format().bayer_fmt = 7;
    ViewerSettings::format().edian = 0;
    {
        customFormatDialog dialog(&image);
        QCOMPARE(dialog.objectName(), QStringLiteral("customFormatDialog"));
        // The dialog has a fixed size: its current, minimum and maximum sizes are all 364×536.
        QCOMPARE(dialog.size(), QSize(364, 536));
        QCOMPARE(dialog.minimumSize(), QSize(364, 536));
        QCOMPARE(dialog.maximumSize(), QSize(364, 536));
        QCOMPARE(dialog.form()->comboBox->count(), 7);
        QCOMPARE(dialog.form()->comboBox->itemText(5), QStringLiteral("Bayer GRGB"));
        QCOMPARE(dialog.form()->comboBox->itemData(0).toInt(), 4);
        QCOMPARE(dialog.form()->comboBox->itemData(3).toInt(), 0);
        QCOMPARE(dialog.form()->sbSkip->value(), 99);
        QCOMPARE(dialog.form()->comboBox->currentIndex(), -1);
        QVERIFY(dialog.form()->rbBigEndian->isChecked());
        QVERIFY(dialog.form()->rbUnpaced->isChecked());
        dialog.form()->rbLittleEndian->setChecked(true);
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
    QCOMPARE(ViewerSettings::format().offset, 99);
    QCOMPARE(ViewerSettings::format().bayer_fmt, 0);
    QCOMPARE(ViewerSettings::format().edian, 1);
    QCOMPARE(image.layout().offset, 99);
    QCOMPARE(image.layout().endian, 1);
    QCOMPARE(image.width(), 1280);
    // Cancel stores nothing.
    {
        customFormatDialog dialog(&image);
        dialog.form()->sbWidth->setValue(10);
        dialog.form()->rbBigEndian->setChecked(true);
        dialog.reject();
    }
    QCOMPARE(ViewerSettings::format().width, 1280);
    QCOMPARE(ViewerSettings::format().edian, 1);
    // Another kind of image: OK only rejects.
    jpgParse other(QStringLiteral("y"));
    customFormatDialog dialog(&other);
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

// QTEST_MAIN supplies main and the application object. The test class is declared in this .cpp, so
// its meta-object code comes from the generated moc file included after it.
QTEST_MAIN(TestViewerWindow)
#include "tst_viewerwindow.moc"
