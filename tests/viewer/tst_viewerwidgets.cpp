// The viewer's widgets, offscreen: the image item and view with the pixel read-out,
// the compare grid, the information pages and the histogram panel.
#include "CompareViewer.h"
#include "FrameInfoWindow.h"
#include "GraphicsView.h"
#include "HostilePictures.h"
#include "ISPPRegisterWindow.h"
#include "ISPPlatformInfoWindow.h"
#include "LeftWindow.h"
#include "PixelReadout.h"
#include "RawFiles.h"
#include "RawFormatWindow.h"
#include "FileClaim.h"
#include "RawParse.h"
#include "RegisterWindow.h"
#include "View.h"
#include "ViewerSettings.h"
#include "compareViewItem.h"
#include "histogramView.h"
#include "histogramWindow.h"
#include "imageViewer.h"
#include "jpgParse.h"
#include "renderImage.h"

#include <QApplication>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QSignalSpy>
#include <QTest>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <qcustomplot.h>

#include <cmath>

using namespace RawFiles;

namespace {

// Wraps container bytes in a RawParse named "container.raw" and returns it as an imageObject, or
// null when loadFromMemory rejects the bytes, so callers can check one pointer for parse failure.
std::shared_ptr<imageObject> containerObject(const QByteArray &bytes)
{
    auto raw = std::make_shared<RawParse>(QStringLiteral("container.raw"));
    if (!raw->loadFromMemory(reinterpret_cast<const u8 *>(bytes.constData()), bytes.size()))
        return nullptr;
    return raw;
}

// A linear 10-bit container of a picture of gradients, width × height.
QByteArray gradientContainer(int width, int height, int bayer = 0)
{
    // Each sample is (x * 7 + y * 13) % 1024, so it always fits 10 bits; for example (1917, 15)
    // gives 13614 % 1024 = 302.
    cv::Mat samples(height, width, CV_16UC1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            samples.at<uint16_t>(y, x) = uint16_t((x * 7 + y * 13) % 1024);
    Header h;
    h.width = width;
    h.height = height;
    h.bitDepth = 10;
    h.lineLength = groupBytes(width, 10) + 2;
    // validBytes is the row's bit count rounded up to whole bytes: width 1918 gives (19180 + 7) /
    // 8 = 2398, and width 16 gives 20.
    h.validBytes = (width * 10 + 7) / 8;
    h.bayer = bayer;
    return container(h, {{0xFF02, samples}});
}

// An HDR long/short container whose long frame record is missing: frame 8 is offered
// but can not render.
QByteArray hdrWithoutLongFrame()
{
    // Every sample is 300, and only one frame record is written, so the test expects frame 2 to
    // render while frame 8 fails.
    cv::Mat samples(4, 8, CV_16UC1, cv::Scalar(300));
    Header h;
    h.width = 8;
    h.height = 4;
    h.lineLength = 10;
    h.validBytes = 10;
    h.hdrMode = 2;
    return container(h, {{0xFF03, samples}});
}

// Decodes a QImage into a jpgParse under the given file name, which later appears as a cell's
// title; returns null if loadFromImage fails.
std::shared_ptr<imageObject> pictureObject(const QImage &image, const QString &name = QStringLiteral("p.png"))
{
    auto decoded = std::make_shared<jpgParse>(name);
    if (!decoded->loadFromImage(image))
        return nullptr;
    return decoded;
}

// Channels are x % 256, y % 256 and (x + y) % 256, so any pixel's expected value can be worked out
// from its coordinates; pixel (30, 40) is (30, 40, 70).
QImage colourPicture(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    return image;
}

// Moves report no changing button and presses or releases report the left one, while `buttons`
// carries the held state; a release sent with the default gets NoButton, so nothing is held
// afterwards.
void sendMouse(QWidget *target, QEvent::Type type, const QPoint &local, Qt::MouseButtons buttons = Qt::NoButton)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, target->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Sends a vertical angle delta of `delta` with no pixel delta, at the widget's centre, so a zoom
// anchored under the cursor works from the middle of the view.
void sendWheel(QWidget *target, int delta, Qt::KeyboardModifiers modifiers)
{
    const QPoint at(target->width() / 2, target->height() / 2);
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

} // namespace

// QtTest runs each private slot as a test case, calls init before every one, and feeds each
// `_data` slot's rows to the slot of the same name.
class TestViewerWidgets : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void itemBasics();
    void wideRawRendersInTheItem();
    void pixelAtInsideAndOutside();
    void switchToRendersOnlyOnChange();
    void failedRenderKeepsPicture();
    void itemKeepsObjectAliveWhileShared();

    void fitToView_data();
    void fitToView();
    void userSceneRectKeepsPictureRatio();
    void ctrlWheelZooms();
    void debugRect();
    void readOut();

    void compareLayouts_data();
    void compareLayouts();
    void compareBudget_data();
    void compareBudget();
    void fileClaim_data();
    void fileClaim();
    void compareShowsOneCopyOfADecodedPicture();
    void dragPansEveryCell_data();
    void dragPansEveryCell();
    void moveWithoutPress();
    void wheelZoomsOnlyWithCtrl();
    void doubleClickOnce();
    void failedCellStaysBlank();
    void gridReleasesObjects();
    void cellTitleAndLogs();
    void compareCaptionCutTheFileName_data();
    void compareCaptionCutTheFileName();

    void pagesFromContainer();
    void pagesForPicture();
    void registerPages();
    void histogramPages();
    void histogramRange();

private:
    QTemporaryDir mDir;
};

void TestViewerWidgets::init()
{
    // Tests switch on userSceneRect and drawDebugRect in the shared settings, so they are reset
    // here to stop one case changing the geometry or scene items of the next.
    ViewerSettings::system() = ViewerSettings::System();
}

void TestViewerWidgets::itemBasics()
{
    // With no object the item still reports a 2688 × 1520 bounding rect, has all three flags set
    // (1 | 2 | 4 = 7), reads 0 for every pixel and refuses to render.
    imageViewer item(static_cast<imageObject *>(nullptr));
    QCOMPARE(item.type(), 1109);
    QCOMPARE(item.boundingRect(), QRectF(0, 0, 2688, 1520));
    QCOMPARE(int(item.flags() & (QGraphicsItem::ItemIsMovable | QGraphicsItem::ItemIsSelectable |
                                  QGraphicsItem::ItemIsFocusable)),
             7);
    QCOMPARE(item.imageWidth(), 0);
    QCOMPARE(item.pixelAt(0, 0), 0u);
    QVERIFY(!item.render(0, 2));
    imageViewer odd(pictureObject(colourPicture(7, 5)));
    // The item is centred on the origin with integer halving: 7 / 2 = 3 and 5 / 2 = 2, which gives
    // (-3, -2).
    QCOMPARE(odd.pos(), QPointF(-3, -2));
}

void TestViewerWidgets::wideRawRendersInTheItem()
{
    // A width of 1918 checks that rows with a trailing partial group still render at full width
    // and that the bounding rect follows the picture and not the default size.
    imageViewer item(containerObject(gradientContainer(1918, 16)));
    QVERIFY(item.render(1, 2));
    QCOMPARE(item.imageWidth(), 1918);
    QCOMPARE(item.imageHeight(), 16);
    QCOMPARE(item.boundingRect(), QRectF(0, 0, 1918, 16));
    QVERIFY(item.render(1, 4));
    QCOMPARE(item.picture()->format(), QImage::Format_Grayscale8);
    // Gray is the mosaic: sample >> 2.
    QCOMPARE(item.pixelAt(1917, 15) & 0xFF, unsigned(((1917 * 7 + 15 * 13) % 1024) >> 2));
}

void TestViewerWidgets::pixelAtInsideAndOutside()
{
    const QImage picture = colourPicture(20, 10);
    imageViewer item(pictureObject(picture));
    QVERIFY(item.render(0, 2));
    const QRgb c = picture.pixel(13, 7);
    // pixelAt packs red in the low byte, green above it and blue above that, which is the reverse
    // of QRgb order.
    QCOMPARE(item.pixelAt(13, 7), unsigned(qRed(c)) | unsigned(qGreen(c)) << 8 | unsigned(qBlue(c)) << 16);
    // Coordinates equal to the width or height are already outside the picture and read 0, as
    // far-off points do.
    QCOMPARE(item.pixelAt(20, 0), 0u);
    QCOMPARE(item.pixelAt(0, 10), 0u);
    QCOMPARE(item.pixelAt(1000, 1000), 0u);
}

void TestViewerWidgets::switchToRendersOnlyOnChange()
{
    const QByteArray bytes = gradientContainer(16, 8);
    // HDR long/short with both frames, to have a frame to switch to.
    cv::Mat a(8, 16, CV_16UC1, cv::Scalar(100)), b(8, 16, CV_16UC1, cv::Scalar(900));
    Header h;
    h.width = 16;
    h.height = 8;
    h.lineLength = 20;
    h.validBytes = 20;
    h.hdrMode = 2;
    // Both frame records exist, so switching to frame 8 can succeed, unlike with
    // hdrWithoutLongFrame.
    imageViewer item(containerObject(container(h, {{0xFF03, a}, {0xFF05, b}})));
    QVERIFY(item.render(2, 4));
    // The count is taken after the first render so that only renders caused by switchTo are
    // measured.
    const int renders = item.renderCount();
    // Both (0, 0) and the pair (2, 4) that is already shown succeed without a render; only a move
    // to the new frame 8 adds one.
    QVERIFY(item.switchTo(0, 0));
    QVERIFY(item.switchTo(2, 4));
    QCOMPARE(item.renderCount(), renders);
    QVERIFY(item.switchTo(8, 0));
    QCOMPARE(item.renderCount(), renders + 1);
    QCOMPARE(item.currentFrame(), 8);
    QCOMPARE(item.currentType(), 4);
    // The second record is all 900, so each of the three gray channels is 225, or 0xE1.
    QCOMPARE(item.pixelAt(0, 0), 0xE1E1E1u); // 900 >> 2 = 225
}

void TestViewerWidgets::failedRenderKeepsPicture()
{
    imageViewer item(containerObject(hdrWithoutLongFrame()));
    QVERIFY(item.render(2, 2));
    const QImage before = *item.picture();
    // Frame 8 is offered but has no record, so both render and switchTo fail, and frame 4 is
    // rejected outright; after all three the item must still show frame 2, type 2 and the same
    // pixels.
    QVERIFY(!item.render(8, 2));
    QVERIFY(!item.switchTo(8, 0));
    QVERIFY(!item.render(4, 2)); // not offered
    QCOMPARE(item.currentFrame(), 2);
    QCOMPARE(item.currentType(), 2);
    QCOMPARE(*item.picture(), before);
}

void TestViewerWidgets::itemKeepsObjectAliveWhileShared()
{
    // The weak pointer watches the object's lifetime without keeping it alive.
    std::weak_ptr<imageObject> watch;
    std::shared_ptr<imageObject> held;
    {
        auto object = pictureObject(colourPicture(4, 4));
        watch = object;
        auto *item = new imageViewer(object);
        // sharedObject hands out another owner, the way a worker would hold the object, so
        // deleting the item alone must not free it.
        held = item->sharedObject();
        object.reset();
        delete item;
        QVERIFY(!watch.expired()); // a worker still holds it
    }
    // The last owner goes here, and only then may the object expire.
    held.reset();
    QVERIFY(watch.expired());
    {
        // With no outside owner, the item's own reference is the last one, so deleting the item
        // frees the object.
        auto *item = new imageViewer(pictureObject(colourPicture(4, 4)));
        watch = item->sharedObject();
        delete item;
        QVERIFY(watch.expired());
    }
}

void TestViewerWidgets::fitToView_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<double>("exponent");
    // The scale is 0.9 times the smaller of 800 / width and 800 / height: 1000 × 500 is limited by
    // width, giving 0.9 × 0.8, and the scene rect is the picture centred on the origin.
    QTest::newRow("1000 x 500") << 1000 << 500 << QRectF(-500, -250, 1000, 500) << std::log2(0.9 * 0.8);
    // 800 / 5 = 160 is smaller than 800 / 4 = 200, so the width wins; the centring halves with
    // integer division, 5 / 2 = 2 and 4 / 2 = 2.
    QTest::newRow("5 x 4") << 5 << 4 << QRectF(-2, -2, 5, 4) << std::log2(0.9 * 800 / 5.0);
    QTest::newRow("square takes the height") << 400 << 400 << QRectF(-200, -200, 400, 400) << std::log2(0.9 * 2);
    // For a tall picture the height ratio 800 / 600 is the smaller one and sets the zoom.
    QTest::newRow("tall") << 300 << 600 << QRectF(-150, -300, 300, 600) << std::log2(0.9 * 800 / 600.0);
}

void TestViewerWidgets::fitToView()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QRectF, rect);
    QFETCH(double, exponent);
    View view;
    view.view->resize(800, 800);
    auto *item = new imageViewer(pictureObject(colourPicture(width, height)));
    QVERIFY(item->render(0, 2));
    view.scene->addItem(item);
    view.fitToView();
    QCOMPARE(view.view->sceneRect(), rect);
    QCOMPARE(view.view->x, int(rect.x()));
    // The zoom is held as a base-2 exponent, so the transform's horizontal scale must equal 2 to
    // that power.
    QVERIFY(std::abs(view.zoomExponent() - exponent) < 1e-12);
    QVERIFY(std::abs(view.view->transform().m11() - std::pow(2.0, exponent)) < 1e-9);
}

void TestViewerWidgets::userSceneRectKeepsPictureRatio()
{
    // With userSceneRect the scene rect stays the default 2688 × 1520 centred on the origin, yet
    // the zoom still fits the 1000 × 500 picture.
    ViewerSettings::system().userSceneRect = true;
    View view;
    view.view->resize(800, 800);
    auto *item = new imageViewer(pictureObject(colourPicture(1000, 500)));
    QVERIFY(item->render(0, 2));
    view.scene->addItem(item);
    view.fitToView();
    QCOMPARE(view.view->sceneRect(), QRectF(-1344, -760, 2688, 1520));
    QVERIFY(std::abs(view.zoomExponent() - std::log2(0.9 * 0.8)) < 1e-12);
    // Without an image item nothing happens.
    View empty;
    // A view whose scene holds no image item makes fitToView return without touching the view.
    empty.fitToView();
    QCOMPARE(empty.view->width, 0);
}

void TestViewerWidgets::ctrlWheelZooms()
{
    View view;
    view.resize(800, 800);
    // One Ctrl notch of 120 adds 0.12 to the exponent, so the horizontal scale becomes 2^0.12.
    sendWheel(view.view->viewport(), 120, Qt::ControlModifier);
    QVERIFY(std::abs(view.view->transform().m11() - std::pow(2.0, 0.12)) < 1e-9);
    // A Ctrl wheel event with zero delta counts as a zoom out: two of them take the exponent from
    // 0.12 to -0.12.
    sendWheel(view.view->viewport(), 0, Qt::ControlModifier);
    sendWheel(view.view->viewport(), 0, Qt::ControlModifier);
    QVERIFY(std::abs(view.zoomExponent() + 0.12) < 1e-12);
    // Without Ctrl the view scrolls instead of zooming.
    sendWheel(view.view->viewport(), 120, Qt::NoModifier);
    QVERIFY(std::abs(view.zoomExponent() + 0.12) < 1e-12);
}

void TestViewerWidgets::debugRect()
{
    View view;
    view.view->resize(800, 800);
    auto *item = new imageViewer(pictureObject(colourPicture(100, 60)));
    QVERIFY(item->render(0, 2));
    view.scene->addItem(item);
    view.fitToView();
    view.addDebugRect();
    QGraphicsRectItem *rect = nullptr;
    for (QGraphicsItem *i : view.scene->items())
        if (auto *r = qgraphicsitem_cast<QGraphicsRectItem *>(i))
            rect = r;
    QVERIFY(rect);
    // The rectangle is inset by 3 on each side, half the 6-pixel pen, so the stroke ends exactly
    // at the picture's 100 × 60 border centred on the origin.
    QCOMPARE(rect->rect(), QRectF(-50 + 3, -30 + 3, 100 - 6, 60 - 6));
    QCOMPARE(rect->pen().color(), QColor(Qt::blue));
    QCOMPARE(rect->pen().width(), 6);
    QCOMPARE(rect->brush().style(), Qt::NoBrush);
}

void TestViewerWidgets::readOut()
{
    View view;
    view.resize(800, 800);
    // The view is shown and exposed so that viewport and scene mapping use real geometry.
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QImage picture = colourPicture(200, 100);
    auto *item = new imageViewer(pictureObject(picture));
    QVERIFY(item->render(0, 2));
    view.scene->addItem(item);
    view.fitToView();
    // The viewport point over the picture's pixel (30, 40).
    const QPoint over = view.view->mapFromScene(item->mapToScene(QPointF(30.5, 40.5)));
    PixelReadout r = PixelReadout::at(view.view, over);
    QCOMPARE(r.viewport, QStringLiteral("%1, %2").arg(over.x()).arg(over.y()));
    const QPointF scene = view.view->mapToScene(over);
    QCOMPARE(r.scene, QString::asprintf("%.0f, %.0f", scene.x(), scene.y()));
    QVERIFY(r.hasItem);
    const QPointF local = item->mapFromScene(scene);
    const QRgb c = picture.pixel(int(local.x()), int(local.y()));
    // The item text is the local coordinates followed by R, G, B; for pixel (30, 40) of
    // colourPicture that is [30, 40, 70].
    QCOMPARE(r.item, QString::asprintf("%.0f, %.0f[%d, %d, %d]", local.x(), local.y(), qRed(c), qGreen(c), qBlue(c)));
    // Gray.
    QVERIFY(item->render(0, 4));
    r = PixelReadout::at(view.view, over);
    // Gray uses integer weights 30/59/11 over 100; pixel (30, 40, 70) gives (900 + 2360 + 770) /
    // 100 = 40.
    const int gray = (30 * qRed(c) + 59 * qGreen(c) + 11 * qBlue(c)) / 100;
    QCOMPARE(r.item, QString::asprintf("%.0f, %.0f[%d]", local.x(), local.y(), gray));
    // Over empty space: no item text.
    r = PixelReadout::at(view.view, QPoint(2, 2));
    QVERIFY(!r.hasItem);
    // Outside any item the scene coordinates are still reported.
    QVERIFY(!r.scene.isEmpty());
    // Over the debug rectangle's edge: coordinates only.
    view.addDebugRect();
    // The 200-wide picture spans -100 to 100, and the debug rectangle's left edge sits 3 inside
    // it, at -97.
    const QPoint edge = view.view->mapFromScene(QPointF(-100 + 3, 0));
    r = PixelReadout::at(view.view, edge);
    QVERIFY(r.hasItem);
    // The rectangle counts as an item under the cursor but carries no pixel value, so no bracketed
    // value may appear.
    QVERIFY2(!r.item.contains(QLatin1Char('[')), qPrintable(r.item));
}

void TestViewerWidgets::compareLayouts_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QVector<int>>("columns");
    QTest::addColumn<QStringList>("names");
    // Names are "row-column"; up to three pictures share one row, and 4, 5–6 and 7–8 pictures use
    // two rows of 2, 3 and 4 columns.
    QTest::newRow("1") << 1 << QVector<int>{1} << QStringList{"0-0"};
    QTest::newRow("2") << 2 << QVector<int>{2} << QStringList{"0-0", "0-1"};
    QTest::newRow("3") << 3 << QVector<int>{3} << QStringList{"0-0", "0-1", "0-2"};
    QTest::newRow("4") << 4 << QVector<int>{2, 2} << QStringList{"0-0", "0-1", "1-0", "1-1"};
    QTest::newRow("5") << 5 << QVector<int>{3, 3} << QStringList{"0-0", "0-1", "0-2", "1-0", "1-1", "1-2"};
    QTest::newRow("6") << 6 << QVector<int>{3, 3} << QStringList{"0-0", "0-1", "0-2", "1-0", "1-1", "1-2"};
    QTest::newRow("7") << 7 << QVector<int>{4, 4}
                       << QStringList{"0-0", "0-1", "0-2", "0-3", "1-0", "1-1", "1-2", "1-3"};
    QTest::newRow("8") << 8 << QVector<int>{4, 4}
                       << QStringList{"0-0", "0-1", "0-2", "0-3", "1-0", "1-1", "1-2", "1-3"};
    // Nine pictures and zero pictures both get no layout at all.
    QTest::newRow("9") << 9 << QVector<int>{} << QStringList{};
    QTest::newRow("0") << 0 << QVector<int>{} << QStringList{};
}

void TestViewerWidgets::compareLayouts()
{
    QFETCH(int, count);
    QFETCH(QVector<int>, columns);
    QFETCH(QStringList, names);
    // Every count runs twice: once as the bare layout and once as a real grid built from that many
    // jpgParse objects.
    const CompareLayout layout = CompareLayout::forCount(count);
    QCOMPARE(layout.columns, columns);
    QCOMPARE(layout.names, names);
    // The grid itself: the cells past the last image are empty.
    CompareViewer grid(nullptr);
    QVector<imageObject *> images;
    for (int i = 0; i < count; ++i)
        images.append(new jpgParse(QStringLiteral("f%1").arg(i)));
    // buildGrid succeeds only for 1 to 8 pictures, and a refused build leaves no cells.
    QCOMPARE(grid.buildGrid(images), count >= 1 && count <= 8);
    QCOMPARE(grid.cells().size(), names.size());
    for (int i = 0; i < grid.cells().size(); ++i) {
        QCOMPARE(grid.cells()[i]->name(), names[i]);
        // A layout can have more cells than pictures, as with 5 in 3 × 2; the extra cells hold no
        // pending image.
        QCOMPARE(grid.cells()[i]->pendingImage() != nullptr, i < count);
    }
}

void TestViewerWidgets::compareBudget_data()
{
    // Pictures in selection order, each width x height from a JPEG of a few bytes (0 x 0:
    // a file that is no decoded picture); which open, and the groups they are loaded in.
    QTest::addColumn<QVector<QSize>>("sizes");
    QTest::addColumn<QVector<bool>>("admitted");
    QTest::addColumn<QVector<QVector<int>>>("groups");
    // 8192² is 64 Mi pixels: 3 bytes each gives the 192 MiB held, plus 4 bytes each of decoder
    // output gives the 448 MiB peak.
    const QSize side8k(8192, 8192); // the largest picture decoded: 448 MiB at its peak, 192 MiB once loaded
    const QSize none;
    QTest::newRow("eight of 8192x8192")
        << QVector<QSize>(8, side8k) << QVector<bool>{true, true, true, true, false, false, false, false}
        << QVector<QVector<int>>{{0, 1}, {2}, {3}};
    // An empty size stands for a file with no decoded picture; its cost is default-constructed, so
    // it is admitted and joins any group without adding to the peak.
    QTest::newRow("files that are not pictures claim nothing")
        << QVector<QSize>{side8k, none, side8k, side8k, side8k, none, side8k, none}
        << QVector<bool>{true, true, true, true, true, true, false, true}
        << QVector<QVector<int>>{{0, 1, 2}, {3}, {4, 5, 7}};
    // 8192 x 6400 takes 350 MiB at its peak, 4096 x 3584 takes 98 MiB
    QTest::newRow("a smaller one fits after a refused one")
        << QVector<QSize>{side8k, side8k, side8k, QSize(8192, 6400), side8k, QSize(4096, 3584)}
        << QVector<bool>{true, true, true, true, false, true} << QVector<QVector<int>>{{0, 1}, {2}, {3, 5}};
    // 12 MP pictures peak at 7 bytes a pixel, about 84 MB each, so all eight load in a single
    // group.
    QTest::newRow("12 MP photographs load together")
        << QVector<QSize>(8, QSize(4000, 3000)) << QVector<bool>(8, true)
        << QVector<QVector<int>>{{0, 1, 2, 3, 4, 5, 6, 7}};
}

// Every copy counts: a picture opens when its peak fits beside what the ones before it
// hold, and pictures are only decoded together when their peaks fit together.
void TestViewerWidgets::compareBudget()
{
    QFETCH(QVector<QSize>, sizes);
    QFETCH(QVector<bool>, admitted);
    QFETCH(QVector<QVector<int>>, groups);
    QVector<PictureLoadCost> costs;
    for (const QSize &size : sizes) {
        // A QSize that is empty, like the default one, counts as zero pixels and gets a default
        // cost in place of a loadCost call.
        const int64_t pixels = size.isEmpty() ? 0 : int64_t(size.width()) * size.height();
        costs << (pixels > 0 ? jpgParse::loadCost(pixels, pixels * 4, false, 700) : PictureLoadCost());
    }
    QCOMPARE(CompareBudget::admit(costs, CompareBudget::kBytes), admitted);
    QCOMPARE(CompareBudget::groups(costs, admitted, CompareBudget::kBytes), groups);
    // Loaded group after group, nothing ever holds more than the budget.
    int64_t held = 0;
    // `held` grows only after a group's peaks are counted, because a group peaks on top of
    // everything earlier groups keep; in the first row the last group starts at 576 MiB held and
    // peaks at 1024 MiB.
    for (const QVector<int> &group : groups) {
        int64_t peak = held;
        for (int i : group) {
            peak += costs[i].peak;
            held += costs[i].held;
        }
        QVERIFY2(peak <= CompareBudget::kBytes, qPrintable(QString::number(peak)));
    }
}

void TestViewerWidgets::fileClaim_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("kind");
    QTest::addColumn<qint64>("peak");
    QTest::addColumn<qint64>("held");
    // 8192 × 8192 is 67,108,864 pixels, used for the decoded rows below.
    const qint64 side = 8192, pixels = side * side;
    const QByteArray jpeg = HostilePictures::jpegClaiming(8192, 8192);
    // the decoder's 32-bit pixels beside the file, then beside the R, G, B bytes
    QTest::newRow("JPEG 8192 square") << jpeg << int(kKindDecoded) << pixels * 4 + pixels * 3 << pixels * 3;
    QTest::newRow("PNG 8192 square") << HostilePictures::pngClaiming(8192, 8192) << int(kKindDecoded)
                                     << pixels * 4 + pixels * 3 << pixels * 3;
    // 16-bit pixels (8 bytes each) are converted to ARGB before the R, G, B bytes are made
    std::vector<uchar> png16;
    // 40 × 30 is 1200 pixels; the peak adds 8 bytes of 16-bit input, 4 of ARGB and 3 of RGB for
    // each one.
    cv::imencode(".png", cv::Mat(30, 40, CV_16UC4, cv::Scalar(1000, 2000, 3000, 65535)), png16);
    QTest::newRow("16-bit PNG") << QByteArray(reinterpret_cast<const char *>(png16.data()), int(png16.size()))
                                << int(kKindDecoded) << qint64(1200) * (8 + 4 + 3) << qint64(1200) * 3;
    // a small picture in a large file: the file's bytes beside the decoder's output
    std::vector<uchar> small;
    cv::imencode(".jpg", cv::Mat(30, 40, CV_8UC3, cv::Scalar(10, 20, 30)), small);
    QByteArray padded(reinterpret_cast<const char *>(small.data()), int(small.size()));
    // 100,000 zero bytes after the JPEG data make the file far larger than its 1200 pixels, so the
    // file size, not 3 bytes a pixel, sets the peak beside the decoder's 4 bytes a pixel.
    padded.append(QByteArray(100000, '\0'));
    QTest::newRow("file larger than its pixels")
        << padded << int(kKindDecoded) << qint64(1200) * 4 + padded.size() << qint64(1200) * 3;
    // A declared height one row past 8192 is refused with kind -1 and a zero cost, as is an empty
    // file.
    QTest::newRow("too large") << HostilePictures::jpegClaiming(8192, 8193) << -1 << qint64(0) << qint64(0);
    QTest::newRow("empty") << QByteArray() << -1 << qint64(0) << qint64(0);
    // Raw and YUV files: their bytes, kept, and at most one pixel per 10 bits of them
    // rendered at 4 bytes each, with one more buffer of the file's size while rendering.
    const auto raw = [](qint64 bytes) { return bytes + bytes * 8 / 10 * 4; };
    QTest::newRow("headerless 5 bytes") << QByteArray("hello") << int(kKindHeaderless) << raw(5) + 5 << raw(5);
    const QByteArray packed = RawFiles::packedRaw(4, 2, 10, 21, 5, 5, QByteArray(10, '\x11'));
    QTest::newRow("packed raw") << packed << int(kKindPackedRaw) << raw(packed.size()) + packed.size()
                                << raw(packed.size());
    // NV12 at 3000 × 2000 is 9,000,000 bytes, giving 9,000,000 + 7,200,000 × 4 = 37,800,000 held
    // and 46,800,000 at peak.
    const QByteArray yuv(3000 * 2000 * 3 / 2, '\x50');
    QTest::newRow("NV12 3000x2000") << yuv << int(kKindHeaderless) << raw(yuv.size()) + yuv.size()
                                    << raw(yuv.size());
    RawFiles::Header header;
    header.width = 8;
    header.height = 4;
    header.bitDepth = 10;
    header.lineLength = 10;
    header.validBytes = 10;
    const QByteArray container = RawFiles::container(header, {{kTagNormal, cv::Mat(4, 8, CV_16UC1, cv::Scalar(300))}});
    QTest::newRow("raw container") << container << int(kKindRawContainer) << raw(container.size()) + container.size()
                                   << raw(container.size());
}

// What a file claims before it is loaded: the kind of object it becomes and what its
// load and first render hold at their peak and once shown.
void TestViewerWidgets::fileClaim()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, kind);
    QFETCH(qint64, peak);
    QFETCH(qint64, held);
    // claimFile reads a path, so the bytes are written to a temporary file that is removed when
    // `dir` goes out of scope.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("picture")));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    file.close();
    const FileClaim claim = claimFile(file.fileName());
    QCOMPARE(claim.kind, kind);
    QCOMPARE(qint64(claim.cost.peak), peak);
    QCOMPARE(qint64(claim.cost.held), held);
}

// A decoded picture is shown from the object's own bytes, and the picture keeps the
// object alive; other objects and types get a picture of their own.
void TestViewerWidgets::compareShowsOneCopyOfADecodedPicture()
{
    std::shared_ptr<imageObject> decoded = pictureObject(colourPicture(37, 5));
    QVERIFY(decoded);
    // renderImage makes an independent copy, used as the reference for the shared render.
    const QImage copy = renderImage(decoded.get(), kFrameNone, kTypeRgb);
    std::weak_ptr<imageObject> watch = decoded;
    QImage shown = renderShared(decoded, kFrameNone, kTypeRgb);
    // The shared picture points straight at the object's decoded buffer, so there is only one copy
    // of the pixels.
    QCOMPARE(shown.constBits(), decoded->buffer());
    QCOMPARE(shown.format(), QImage::Format_RGB888);
    QCOMPARE(shown, copy);
    // rows of 111 bytes, not padded: painted as the padded copy is
    const auto painted = [](const QImage &picture) {
        QImage canvas(60, 20, QImage::Format_ARGB32);
        canvas.fill(Qt::black);
        QPainter painter(&canvas);
        painter.scale(1.5, 2);
        painter.drawImage(QPointF(1, 1), picture);
        return canvas;
    };
    QCOMPARE(painted(shown), painted(copy));
    QCOMPARE(shown.constBits(), decoded->buffer());
    decoded.reset();
    // The QImage alone keeps the object alive after the last shared_ptr is gone, and its pixels
    // stay readable.
    QVERIFY(!watch.expired());
    QCOMPARE(shown.pixel(36, 4), copy.pixel(36, 4));
    // Dropping the image releases the object, so nothing else kept a reference.
    shown = QImage();
    QVERIFY(watch.expired());

    std::shared_ptr<imageObject> gray = pictureObject(colourPicture(8, 4));
    const QImage grayShown = renderShared(gray, kFrameNone, kTypeGray);
    QVERIFY(!grayShown.isNull());
    // A gray render cannot reuse the RGB buffer and gets its own memory, with the same content as
    // a plain render.
    QVERIFY(grayShown.constBits() != gray->buffer());
    QCOMPARE(grayShown, renderImage(gray.get(), kFrameNone, kTypeGray));
    std::shared_ptr<imageObject> raw = containerObject(gradientContainer(16, 8));
    QVERIFY(raw);
    // For a raw container renderShared gives the same result as renderImage.
    QCOMPARE(renderShared(raw, kFrameNormal, kTypeRgb), renderImage(raw.get(), kFrameNormal, kTypeRgb));
}

void TestViewerWidgets::dragPansEveryCell_data()
{
    QTest::addColumn<int>("notches");
    QTest::newRow("zoom 0") << 0;
    // Three Ctrl notches give a zoom of 2^0.3, checking that a drag pans each cell by the same
    // viewport pixels at any zoom.
    QTest::newRow("zoom 2^0.3") << 3;
}

void TestViewerWidgets::dragPansEveryCell()
{
    QFETCH(int, notches);
    CompareViewer grid(nullptr);
    grid.resize(1280, 800);
    QVector<imageObject *> images;
    for (int i = 0; i < 4; ++i) {
        auto *p = new jpgParse(QStringLiteral("f%1").arg(i));
        p->loadFromImage(colourPicture(1000, 600));
        images.append(p);
    }
    QVERIFY(grid.buildGrid(images));
    QVERIFY(grid.loadAll());
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    for (int i = 0; i < notches; ++i)
        sendWheel(&grid, 120, Qt::ControlModifier);
    QVector<QPoint> before;
    for (compareViewItem *cell : grid.cells())
        before.append(cell->mapFromScene(QPointF(0, 0)));
    QSignalSpy xy(&grid, &CompareViewer::mouseMovingXY);
    QSignalSpy delta(&grid, &CompareViewer::mouseMovingDeltaXY);
    // Press at (600, 400), move to (604, 401), then to (610, 400), and release there: the net move
    // is (+10, 0).
    sendMouse(&grid, QEvent::MouseButtonPress, QPoint(600, 400), Qt::LeftButton);
    sendMouse(&grid, QEvent::MouseMove, QPoint(604, 401), Qt::LeftButton);
    sendMouse(&grid, QEvent::MouseMove, QPoint(610, 400), Qt::LeftButton);
    sendMouse(&grid, QEvent::MouseButtonRelease, QPoint(610, 400));
    for (int i = 0; i < grid.cells().size(); ++i)
        QCOMPARE(grid.cells()[i]->mapFromScene(QPointF(0, 0)), before[i] + QPoint(10, 0));
    QCOMPARE(xy.size(), 2);
    // Both signals carry the offset from the press point, not the step since the last move, so the
    // second move reports (10, 0) and not (6, -1).
    QCOMPARE(xy[0], (QVariantList{4, 1}));
    QCOMPARE(xy[1], (QVariantList{10, 0}));
    QCOMPARE(delta[0], (QVariantList{4, 1}));
    QCOMPARE(delta[1], (QVariantList{10, 0}));
}

void TestViewerWidgets::moveWithoutPress()
{
    CompareViewer grid(nullptr);
    grid.resize(400, 300);
    QSignalSpy moving(&grid, &CompareViewer::mouseMoving);
    QSignalSpy xy(&grid, &CompareViewer::mouseMovingXY);
    QSignalSpy delta(&grid, &CompareViewer::mouseMovingDeltaXY);
    // With no button held, a move emits only mouseMoving, with the global position and false; no
    // pan signals are emitted.
    sendMouse(&grid, QEvent::MouseMove, QPoint(10, 20));
    QCOMPARE(moving.size(), 1);
    QCOMPARE(moving[0][1].toBool(), false);
    QCOMPARE(moving[0][0].toPoint(), grid.mapToGlobal(QPoint(10, 20)));
    QCOMPARE(xy.size(), 0);
    QCOMPARE(delta.size(), 0);
}

void TestViewerWidgets::wheelZoomsOnlyWithCtrl()
{
    CompareViewer grid(nullptr);
    grid.resize(800, 600);
    QVector<imageObject *> images{new jpgParse(QStringLiteral("a")), new jpgParse(QStringLiteral("b"))};
    QVERIFY(grid.buildGrid(images));
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    const int scroll = grid.cells()[0]->verticalScrollBar()->value();
    // A plain wheel event must neither zoom nor scroll any cell.
    sendWheel(&grid, 120, Qt::NoModifier);
    for (compareViewItem *cell : grid.cells()) {
        QCOMPARE(cell->transform().m11(), 1.0);
        QCOMPARE(cell->verticalScrollBar()->value(), scroll);
    }
    // In the grid each Ctrl notch adds 0.1 to every cell's exponent, giving 0.3 after three.
    for (int i = 0; i < 3; ++i)
        sendWheel(&grid, 120, Qt::ControlModifier);
    for (compareViewItem *cell : grid.cells())
        QVERIFY(std::abs(cell->transform().m11() - std::pow(2.0, 0.3)) < 1e-9);
    // A zero-delta Ctrl event zooms out by one step, from 0.3 to 0.2.
    sendWheel(&grid, 0, Qt::ControlModifier);
    for (compareViewItem *cell : grid.cells())
        QVERIFY(std::abs(cell->zoomExponent() - 0.2) < 1e-12);
}

void TestViewerWidgets::doubleClickOnce()
{
    CompareViewer grid(nullptr);
    QSignalSpy doubled(&grid, &CompareViewer::doubleClicked);
    // One double click must give exactly one doubleClicked signal.
    QTest::mouseDClick(&grid, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QCOMPARE(doubled.size(), 1);
}

void TestViewerWidgets::failedCellStaysBlank()
{
    CompareViewer grid(nullptr);
    auto good = pictureObject(colourPicture(30, 20));
    auto bad = containerObject(hdrWithoutLongFrame());
    // The bad container is offered frame 8 first? No: its first frame is 2; make it fail with a bad depth.
    QByteArray broken = gradientContainer(8, 4);
    // The byte write corrupts the gradient container so that this cell's object cannot render.
    broken[2 + 6 + 74] = char(9);
    // This overload takes shared pointers; the local ones are reset after building, so the grid
    // must keep the objects alive until loadAll.
    QVERIFY(grid.buildGrid(QVector<std::shared_ptr<imageObject>>{good, containerObject(broken), bad}));
    good.reset();
    bad.reset();
    QVERIFY(grid.loadAll());
    QVERIFY(grid.cells()[0]->item());
    // The cell whose render failed keeps no item, while the others still get one.
    QVERIFY(!grid.cells()[1]->item());
    QVERIFY(grid.cells()[2]->item());
    QCOMPARE(grid.cells()[0]->frame(), 0);
    QCOMPARE(grid.cells()[0]->type(), 2);
    // The HDR container without its long frame still shows frame 2, the frame that can render.
    QCOMPARE(grid.cells()[2]->frame(), 2);
}

void TestViewerWidgets::gridReleasesObjects()
{
    CompareViewer grid(nullptr);
    QVector<std::weak_ptr<imageObject>> watch;
    QVector<std::shared_ptr<imageObject>> images;
    for (int i = 0; i < 5; ++i) {
        images.append(pictureObject(colourPicture(8, 8)));
        watch.append(images.last());
    }
    QVERIFY(grid.buildGrid(images));
    images.clear();
    grid.loadAll();
    // After clearGrid every weak pointer has expired, so the grid held the only references after
    // `images` was cleared.
    grid.clearGrid();
    QVERIFY(grid.cells().isEmpty());
    for (const auto &w : watch)
        QVERIFY(w.expired());
    // Nine are refused and released.
    watch.clear();
    for (int i = 0; i < 9; ++i) {
        images.append(pictureObject(colourPicture(8, 8)));
        watch.append(images.last());
    }
    // Nine is over the limit of 8, so buildGrid refuses, builds no cells and must still drop every
    // object it was given.
    QVERIFY(!grid.buildGrid(images));
    images.clear();
    QVERIFY(grid.cells().isEmpty());
    for (const auto &w : watch)
        QVERIFY(w.expired());
}

void TestViewerWidgets::cellTitleAndLogs()
{
    ViewerSettings::system().drawDebugRect = true;
    // The second argument is the cell's name, which the log entries below carry.
    compareViewItem cell(pictureObject(colourPicture(8, 8), QStringLiteral("/data/a.png")), QStringLiteral("1-2"));
    QCOMPARE(cell.titleLabel()->text(), QStringLiteral("/data/a.png"));
    QCOMPARE(cell.scene()->sceneRect(), QRectF(-1344, -760, 2688, 1520));
    QCOMPARE(cell.scene()->items().size(), 2); // the red and blue debug rectangles
    QSignalSpy log(&cell, &compareViewItem::addLog);
    // zoomIn writes no log entry; press, pan and release each write one, which makes three.
    cell.zoomIn(50);
    cell.pressAt(100, 50);
    cell.panBy(3, -2);
    cell.releaseAt(103, 48);
    QCOMPARE(log.size(), 3);
    QVERIFY(log[0][0].toString().startsWith(QStringLiteral("[start 1-2]screen[100, 50] -- scene[")));
    // The expected entry shows a pan of (3, -2) as (6, -4), next to a 2 in parentheses.
    QCOMPARE(log[1][0].toString(), QStringLiteral("[1-2]+[6, -4](2) = Sence[6, -4]"));
    QVERIFY(log[2][0].toString().startsWith(QStringLiteral("[end 1-2]screen[103, 48] -- scene[")));
}

void TestViewerWidgets::compareCaptionCutTheFileName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("cellWidth");
    // Each row gives a path and a cell width; `whole` says whether the full path fits in the
    // title.
    QTest::addColumn<bool>("whole"); // the whole path fits

    const QString deep = QStringLiteral("/mnt/captures/2024-05-14/module_zv/sensor_a/light_D65/iso_100/");
    QTest::newRow("short path shown whole") << QStringLiteral("/data/a.png") << 400 << true;
    QTest::newRow("deep folders shortened")
        << deep + QStringLiteral("raw_2688x1520_10bit_1.0x_33ms_normal_single_0003.raw") << 420 << false;
    QTest::newRow("narrow cell") << deep + QStringLiteral("frame_0003.raw") << 200 << false;
    QTest::newRow("name alone wider than the cell")
        << deep + QStringLiteral("raw_2688x1520_10bit_1.0x_33ms_normal_single_0003.raw") << 120 << false;
}

void TestViewerWidgets::compareCaptionCutTheFileName()
{
    QFETCH(QString, path);
    QFETCH(int, cellWidth);
    QFETCH(bool, whole);
    compareViewItem cell(pictureObject(colourPicture(8, 8), path), QStringLiteral("0-0"));
    // The cell is shown and exposed, so the title is elided against its real width.
    cell.resize(cellWidth, 200);
    cell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&cell));
    QLabel *title = cell.titleLabel();
    const QString text = title->text();
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    // However it is shortened, the title always keeps the whole file name at its end.
    QVERIFY2(text.endsWith(name), qPrintable(text));
    if (whole) {
        QCOMPARE(text, path);
        return;
    }
    // A shortened title always contains the ellipsis character U+2026.
    QVERIFY2(text.contains(QChar(0x2026)), qPrintable(text));
    const QFontMetrics metrics = title->fontMetrics();
    const int room = title->contentsRect().width() - 2 * title->margin();
    // If the ellipsis and the name fit in the cell width minus 26, the title keeps the path's
    // start and elides its middle, and has to fit the label's room; otherwise it is just the
    // ellipsis and the name.
    if (metrics.horizontalAdvance(QString(QChar(0x2026)) + name) <= cellWidth - 26) {
        // From the start of the path to the end of the name, inside the label and the cell.
        QVERIFY2(text.startsWith(QLatin1Char('/')), qPrintable(text));
        QVERIFY(metrics.horizontalAdvance(text) <= room);
        QVERIFY(title->geometry().right() < cell.width());
    } else {
        QCOMPARE(text, QString(QChar(0x2026)) + name);
    }
    // A wider cell shows more of the path.
    cell.resize(cellWidth + 600, 200);
    // The title is updated after the resize is handled, so QTRY_VERIFY keeps processing events
    // until the longer text shows.
    QTRY_VERIFY(title->text().size() > text.size());
    QVERIFY(title->text().endsWith(name));
}

void TestViewerWidgets::pagesFromContainer()
{
    QByteArray info;
    // The expected page shows this 16-bit value as "1.2", one number per byte.
    put16(info, 0x0102);
    put32(info, 9);
    putFloat(info, 10.5f);
    putFloat(info, 2.0f);
    // This value is expected in row 4 as eight zero-padded hex digits, "000001A2".
    put16(info, 0x1A2);
    put16(info, 0x10);
    // The record is padded with zero bytes to 62 bytes.
    info.append(QByteArray(62 - info.size(), '\0'));
    Header h;
    h.width = 8;
    h.height = 4;
    h.lineLength = 10;
    h.validBytes = 10;
    // 32 'S' bytes are expected in the format table as 32 'S' characters.
    h.sensor = QByteArray(32, 'S');
    h.bayer = 1;
    Container c;
    c.start().record(0xFF01, headerBlock(h)).record(0xFF06, info)
        .record(0xFF0B, QByteArray("chipX").leftJustified(96, '\0')).end();
    auto object = containerObject(c.bytes);
    QVERIFY(object);
    LeftWindow panel;
    panel.refresh(object.get());
    QTableWidget *frame = panel.frameInfo()->table();
    QCOMPARE(frame->objectName(), QStringLiteral("twFrameinfo"));
    QCOMPARE(frame->rowCount(), 20);
    QCOMPARE(frame->horizontalHeaderItem(0)->text(), QStringLiteral("值"));
    QCOMPARE(frame->verticalHeaderItem(0)->text(), QStringLiteral("版本号"));
    QCOMPARE(frame->verticalHeaderItem(19)->text(), QStringLiteral("AWB_Bgain"));
    QCOMPARE(frame->item(0, 0)->text(), QStringLiteral("1.2"));
    QCOMPARE(frame->item(4, 0)->text(), QStringLiteral("000001A2"));
    QTableWidget *format = panel.rawFormat()->table();
    QCOMPARE(format->objectName(), QStringLiteral("twFormat"));
    QCOMPARE(format->rowCount(), 13);
    QCOMPARE(format->verticalHeaderItem(8)->text(), QStringLiteral("HDR合成帧数"));
    QCOMPARE(format->item(1, 0)->text(), QString(32, QLatin1Char('S')));
    // bayer = 1 is expected to read as "GBRG", and the default HDR mode as "linear".
    QCOMPARE(format->item(7, 0)->text(), QStringLiteral("GBRG"));
    QCOMPARE(format->item(8, 0)->text(), QStringLiteral("linear"));
    QCOMPARE(panel.platformInfo()->table()->item(0, 0)->text(), QStringLiteral("chipX"));
    QCOMPARE(panel.tabs()->count(), 5);
    QCOMPARE(panel.tabs()->tabText(3), QStringLiteral("RAW Format"));
    QCOMPARE(panel.frameInfo()->objectName(), QStringLiteral("FrameInfoWindow"));
    QCOMPARE(panel.rawFormat()->objectName(), QStringLiteral("RawFormat"));
    QCOMPARE(panel.rawFormat()->size(), QSize(349, 457));
    QCOMPARE(panel.frameInfo()->layout()->contentsMargins(), QMargins(10, 10, 10, 2));
    // A null image changes nothing.
    panel.refresh(nullptr);
    QCOMPARE(frame->item(0, 0)->text(), QStringLiteral("1.2"));
}

void TestViewerWidgets::pagesForPicture()
{
    LeftWindow panel;
    auto picture = pictureObject(colourPicture(4, 4));
    // A decoded picture has none of the container records, so the frame page shows zeros and the
    // format, platform and register pages stay empty.
    panel.refresh(picture.get());
    QCOMPARE(panel.frameInfo()->table()->item(0, 0)->text(), QStringLiteral("0.0"));
    QCOMPARE(panel.frameInfo()->table()->item(2, 0)->text(), QStringLiteral("0"));
    QCOMPARE(panel.frameInfo()->table()->item(5, 0)->text(), QStringLiteral("00000000"));
    QCOMPARE(panel.rawFormat()->table()->item(1, 0)->text(), QString());
    QCOMPARE(panel.rawFormat()->table()->item(7, 0)->text(), QString());
    QCOMPARE(panel.rawFormat()->table()->item(12, 0)->text(), QString());
    QCOMPARE(panel.platformInfo()->table()->item(2, 0)->text(), QString());
    QVERIFY(panel.registers()->text()->toPlainText().isEmpty());
    QVERIFY(panel.isppRegisters()->text()->toPlainText().isEmpty());
}

void TestViewerWidgets::registerPages()
{
    // 18 header bytes with bytes 6 and 7 set; the pages are expected to start their address column
    // at 100.
    QByteArray head(18, '\0');
    head[6] = char(0x00);
    head[7] = char(0x01);
    QByteArray words;
    for (int i = 1; i <= 5; ++i)
        put32(words, 0x11111111u * uint32_t(i));
    Container c;
    c.start().record(0xFF07, head).record(0xFF08, words).record(0xFF09, head).record(0xFF0A, words).end();
    auto object = containerObject(c.bytes);
    LeftWindow panel;
    panel.refresh(object.get());
    QCOMPARE(panel.registers()->text()->toPlainText(),
             QStringLiteral("100: 11111111 22222222 33333333 44444444 \n110: 55555555 "));
    QCOMPARE(panel.isppRegisters()->text()->toPlainText(),
             QStringLiteral("100: 11111111 22222222 33333333 44444444\n110: 55555555 "));
    QVERIFY(panel.registers()->text()->isReadOnly());
    Container empty;
    // A register record with no bytes must empty the page rather than keep the last container's
    // text.
    empty.start().record(0xFF08, QByteArray()).end();
    auto none = containerObject(empty.bytes);
    panel.refresh(none.get());
    QVERIFY(panel.registers()->text()->toPlainText().isEmpty());
}

void TestViewerWidgets::histogramPages()
{
    histogramWindow panel;
    // Before any picture the panel is on page 2.
    QCOMPARE(panel.currentPage(), 2);
    auto picture = pictureObject(colourPicture(64, 16));
    // Type 2 switches the panel to page 1, with one R, G and B tab each, placed at the bottom.
    panel.updateHistogram(picture.get(), 0, 2);
    QCOMPARE(panel.currentPage(), 1);
    QCOMPARE(panel.rgbPage()->count(), 3);
    QCOMPARE(panel.rgbPage()->tabText(0), QStringLiteral("R"));
    QCOMPARE(panel.rgbPage()->tabText(2), QStringLiteral("B"));
    QCOMPARE(panel.rgbPage()->tabPosition(), QTabWidget::South);
    const double top = panel.view(0)->plot()->yAxis->range().upper;
    QVERIFY(top > 0);
    // All three channels share one y-axis top, so their bars can be compared by height.
    QCOMPARE(panel.view(1)->plot()->yAxis->range().upper, top);
    QCOMPARE(panel.view(2)->plot()->yAxis->range().upper, top);
    QCOMPARE(panel.view(0)->bars()->data()->size(), 256);
    // Type 4 switches the panel back to page 2, with a single GRAY tab.
    panel.updateHistogram(picture.get(), 0, 4);
    QCOMPARE(panel.currentPage(), 2);
    QCOMPARE(panel.grayPage()->tabText(0), QStringLiteral("GRAY"));
    QCOMPARE(panel.mode(), 3);
}

void TestViewerWidgets::histogramRange()
{
    histogramView view(QStringLiteral("GRAY"));
    // Before any data the x axis covers 0 to 256, one unit per bin, and the y axis tops out at
    // 102400.
    QCOMPARE(view.plot()->xAxis->range(), QCPRange(0, 256));
    QCOMPARE(view.plot()->yAxis->range(), QCPRange(0, 102400));
    QCOMPARE(view.bars()->width(), 0.05);
    QCOMPARE(view.bars()->pen().color(), QColor(0, 0, 0, 255));
    QVector<double> bins(256, 1.0);
    bins[7] = 1000;
    // With a peak of 1000 the y axis top becomes 1200, a fifth above the peak, and the tall bin
    // keeps its value of 1000.
    view.setHistogram(bins, 0, 1000);
    QCOMPARE(view.plot()->yAxis->range(), QCPRange(0, 1200));
    QCOMPARE(view.bars()->data()->at(7)->value, 1000.0);
}

QTEST_MAIN(TestViewerWidgets)
#include "tst_viewerwidgets.moc"
