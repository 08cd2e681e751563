// The gamma-curve editor and the chart page: what they draw for a curve parameter, the
// formula, dragging and typing control points, the knot write and the patch it sends,
// and the chart slots of the generator.
#include "ChartPage.h"
#include "CJsonHelpers.h"
#include "CurveEditors.h"
#include "DataChartView.h"
#include "EditorLauncher.h"
#include "FixtureHost.h"
#include "GammaCurve.h"
#include "GammaUI.h"
#include "IQModel.h"
#include "JsonParser.h"
#include "JsonPointer.h"
#include "QDoubleSlider.h"
#include "ScriptedDialogs.h"
#include "ToolServerPacket.h"
#include "TuningHost.h"
#include "UIGenerator.h"

#include "cJSON.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QSplineSeries>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

using QtCharts::QAbstractSeries;
using QtCharts::QScatterSeries;
using QtCharts::QSplineSeries;

using Doubles = QVector<double>;
// Registers QVector<double> as a metatype so QTest data columns such as "expected" can carry whole
// lists of values.
Q_DECLARE_METATYPE(Doubles)

namespace {

// The scene path given to every Host; writeTypedCurves nests its curves under
// main_scene[0].sub_scene[0], so the same path reaches them.
const QString kScene = QStringLiteral("/main_scene/0/sub_scene/0");
// The curve parameter most tests open; initTestCase checks that it is u16 with 45 values before
// the other tests depend on that shape.
const QString kGammaTag = QStringLiteral("/agamma_calib/GammaTuningPara/Gamma_curve");

// The x positions the tests expect for 20 control points on the 0..4096 axis, from 0 to 4096;
// index 8 is x = 709 and index 10 is x = 1075.
const QVector<int> kControlX20 = {0,    75,   150,  225,  301,  376,  451,  526,  709,  892,
                                  1075, 1257, 1440, 1655, 1870, 2085, 2300, 2687, 3074, 4096};

// The x position of each of the 45 parameter values, so values[i] lies on the curve at x =
// kKnots[i]; the step doubles every four knots after 8 (1, 2, 4, ... 512), e.g. index 12 is x =
// 16.
const QVector<int> kKnots = {0,   1,   2,   3,   4,   5,   6,    7,    8,    10,   12,   14,   16,   20,   24,
                             28,  32,  40,  48,  56,  64,  80,   96,   112,  128,  160,  192,  224,  256,  320,
                             384, 448, 512, 640, 768, 896, 1024, 1280, 1536, 1792, 2048, 2560, 3072, 3584, 4096};

// What coefficient 2.2 at slope 0 writes.
const Doubles kGamma22 = {0,    93,   127,  153,  175,  194,  210,  226,  240,  265,  288,  309,
                          329,  364,  395,  424,  451,  499,  542,  581,  618,  684,  743,  797,
                          847,  937,  1018, 1092, 1161, 1285, 1396, 1497, 1591, 1761, 1913, 2052,
                          2180, 2413, 2621, 2812, 2988, 3307, 3593, 3853, 4095};

// TONVIX_SOURCE_DIR is joined to the literal by string-literal adjacency, so the macro must expand
// to a string literal.
QString configFile(const QString &name)
{
    return QStringLiteral(TONVIX_SOURCE_DIR "/config/") + name;
}

// The main window as the editors see it, with "Auto Write" on.
class Host : public FixtureHost
{
    Q_OBJECT

public:
    // By default the host loads the ISP21 UI description and IQ file from the source tree.
    explicit Host(const QString &ui = configFile(QStringLiteral("ui/ui_isp21.json")),
                  const QString &iq = configFile(QStringLiteral("iq/zs2210_isp21.json")))
        : FixtureHost(ui, iq, kScene)
    {
        // Set in the body, so it is already on when any test opens an editor; the tests that count
        // host.frames and host.patches() read the writes it allows.
        autoWrite = true;
    }

    // The element's values as doubles, whatever its type.
    Doubles values(const QString &tag) const
    {
        // An unknown tag yields an empty list, so a comparison fails instead of dereferencing
        // null.
        IQElement *e = element(tag);
        Doubles out;
        if (!e)
            return out;
        // Integer arrays are widened to double; every other kind, f32 included, is read through
        // doubleArray().
        switch (e->kind()) {
        case IQElement::Kind::Unsigned:
            for (unsigned int v : e->uintArray())
                out << v;
            break;
        case IQElement::Kind::Signed:
            for (int v : e->intArray())
                out << v;
            break;
        default:
            for (double v : e->doubleArray())
                out << v;
        }
        return out;
    }
};

// A small document with curve parameters of several types (the same text serves as UI
// description and IQ file).
QString writeTypedCurves(const QTemporaryDir &dir)
{
    // Turns a Doubles list into a JSON array of numbers.
    auto array = [](const Doubles &v) {
        QJsonArray a;
        for (double x : v)
            a.append(x);
        return a;
    };
    // y = x at each knot, an identity curve that differs from the gamma formula.
    Doubles identity;
    for (int x : kKnots)
        identity << x;
    // Identical to identity except for one fraction, so a test can see the editor truncate a float
    // value when it draws the curve.
    Doubles f32 = identity;
    f32[12] = 12.9; // x = 16
    // Each knot held to 255 so the values fit u8: x up to 255 is kept and 255 is stored from x =
    // 256 onward.
    Doubles u8;
    for (int x : kKnots)
        u8 << std::min(x, 255);

    // Each parameter becomes a value entry plus an "@name" attribute string carrying alias, type,
    // size, range and ui_module.
    QJsonObject curves;
    auto add = [&](const QString &name, const Doubles &values, const QString &attr) {
        curves.insert(name, array(values));
        curves.insert(QLatin1Char('@') + name, attr);
    };
    add(QStringLiteral("u16curve"), identity,
        QStringLiteral("alias='U16' type='u16' size='[1,45]' range='[0,4095]' ui_module='curve_table'"));
    add(QStringLiteral("s16curve"), identity,
        QStringLiteral("alias='S16' type='s16' size='[1,45]' range='[0,4095]' ui_module='curve_table'"));
    add(QStringLiteral("f32curve"), f32,
        QStringLiteral("alias='F32' type='f32' size='[1,45]' range='[0,4095]' ui_module='curve_table'"));
    add(QStringLiteral("u8curve"), u8,
        QStringLiteral("alias='U8' type='u8' size='[1,45]' range='[0,255]' ui_module='curve_table'"));
    // A curve of only 10 values, fewer than the 45 a curve needs.
    add(QStringLiteral("shortcurve"), identity.mid(0, 10),
        QStringLiteral("alias='Short' type='u16' size='[1,10]' range='[0,4095]' ui_module='curve_table'"));

    // main_scene[0].sub_scene[0].scene_isp21.curves is built from the inside out, matching kScene.
    QJsonObject scene;
    scene.insert(QStringLiteral("curves"), curves);
    scene.insert(QStringLiteral("@curves"), QStringLiteral("alias='Curves' type='struct'"));
    QJsonObject sub{{QStringLiteral("name"), QStringLiteral("day")}, {QStringLiteral("scene_isp21"), scene}};
    QJsonObject main{{QStringLiteral("name"), QStringLiteral("Normal")},
                     {QStringLiteral("sub_scene"), QJsonArray{sub}}};
    QJsonObject root{{QStringLiteral("main_scene"), QJsonArray{main}}};

    // The file lives in the caller's QTemporaryDir, so it is removed with that directory; an empty
    // path is returned if it cannot be opened.
    const QString path = dir.filePath(QStringLiteral("curves.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(QJsonDocument(root).toJson());
    return path;
}

// Finds a descendant by object name; findChild returns null when the name is absent or the widget
// has another type.
template <class T> T *child(QWidget *window, const char *name)
{
    return window->findChild<T *>(QLatin1String(name));
}

QList<QAbstractSeries *> seriesOf(DataChartView *view)
{
    return view->chart()->series();
}

// The widget position of a point in chart values.
QPoint viewPoint(DataChartView *view, const QPointF &value)
{
    // Chart value to chart item position (mapToPosition), then to scene, then to view coordinates,
    // so mouse events land where a given value is drawn.
    QtCharts::QChart *chart = view->chart();
    return view->mapFromScene(chart->mapToScene(chart->mapToPosition(value)));
}

void sendMouse(DataChartView *view, QEvent::Type type, const QPoint &pos, Qt::MouseButtons buttons)
{
    // Following Qt's convention, a move event has no changing button, while press and release
    // change the left one; `buttons` gives the buttons held afterwards.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    // The event goes to the viewport, which is where a graphics view receives mouse input;
    // sendEvent is synchronous, so its effects are visible on the next line.
    QMouseEvent event(type, QPointF(pos), QPointF(view->viewport()->mapToGlobal(pos)), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &event);
}

// Enters the control point i of the generator's control-point series, as the mouse does.
void hoverControlPoint(UIGenerator *g, int i)
{
    // Emits the series' own hovered signal with the point's coordinates and state true, which
    // makes the generator select index i.
    emit g->controlPointSeries->hovered(g->controlPointSeries->at(i), true);
}

// Types text into an edit and presses Enter.
void typeInto(QLineEdit *edit, const QString &text)
{
    // setText alone commits nothing; the Return key is what makes the edit finish and the editor
    // apply the text.
    edit->setText(text);
    QTest::keyClick(edit, Qt::Key_Return);
}

// Drags a slider through the given positions and lets it go, as the mouse does.
void dragSlider(QDoubleSlider *slider, const QVector<int> &positions)
{
    // With the slider held down, each position is a move; setSliderDown(false) emits
    // sliderReleased, which is where the tests expect the one write.
    slider->setSliderDown(true);
    for (int p : positions)
        slider->setSliderPosition(p);
    slider->setSliderDown(false);
}

Doubles knotValuesOf(const UIGenerator *g)
{
    // Reads the generator's curve at each knot through holdCurveValue and truncates it, giving the
    // 45 values a write is expected to store.
    Doubles out;
    for (int x : kKnots)
        out << std::trunc(GammaCurve::holdCurveValue(g->curveY[x]));
    return out;
}

// Reference formula y = (x / 4096)^(1/c + s) * 4095, held to 0..4095 and truncated; for c = 1, s =
// 0, x = 2048 it gives 2047.5, so 2047.
Doubles gammaKnots(double c, double s)
{
    Doubles out;
    for (int x : kKnots) {
        // For c = 20, s = -0.05 the exponent is 0, so every knot, x = 0 included since pow(0, 0)
        // is 1, gives 4095; a NaN y fails both comparisons and becomes 0.
        const double y = std::pow(x / 4096.0, 1.0 / c + s) * 4095.0;
        out << std::trunc(y > 4095.0 ? 4095.0 : (y > 0.0 ? y : 0.0));
    }
    return out;
}

// Absolute difference with an inclusive bound; the default 1e-6 absorbs rounding in curve values.
bool near(double a, double b, double tolerance = 1e-6)
{
    return std::abs(a - b) <= tolerance;
}

} // namespace

// QtTest runs the private slots in declaration order, and each slot ending in _data supplies the
// rows of the slot with the same name.
class TestCurveEditors : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void gammaEditorShowsParameterCurve();
    void gammaEditorReopensWithFormulaCurve();
    void dragWritesOnReleaseOnly_data();
    void dragWritesOnReleaseOnly();
    void formulaEditsAreLimited_data();
    void formulaEditsAreLimited();
    void formulaWritesKnotValues_data();
    void formulaWritesKnotValues();
    void typedPointAndControlPointCount();
    void curveKeepsElementType_data();
    void curveKeepsElementType();
    void refusedOpenings_data();
    void refusedOpenings();
    void splineFailureIsShown_data();
    void splineFailureIsShown();
    void chartPageShowsElementCurve();
    void chartPageGoesWhileBuilding();
    void addSplineSeries_data();
    void addSplineSeries();
    void addLineAndHover();
};

// Checks the shape every later test assumes: the config loads and the gamma curve is u16 with 45
// values, matching kKnots.
void TestCurveEditors::initTestCase()
{
    Host host;
    QVERIFY2(host.loaded, "config documents load");
    IQElement *e = host.element(kGammaTag);
    QVERIFY(e);
    QCOMPARE(e->attr.type(), QStringLiteral("u16"));
    QCOMPARE(int(e->uintArray().size()), 45);
}

void TestCurveEditors::gammaEditorShowsParameterCurve()
{
    // Opens the editor the way the application does: the launcher is attached to the generator and
    // the request arrives as a signal.
    ScriptedDialogs dialogs;
    Host host;
    UIGenerator *g = host.generator;
    EditorLauncher::attach(g);
    emit g->editorRequested(QStringLiteral("curve"), kGammaTag, nullptr);

    // Looks through all top-level windows, keeping the last GammaUI found.
    GammaUI *editor = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *e = qobject_cast<GammaUI *>(w))
            editor = e;
    QVERIFY(editor);
    QVERIFY(editor->isVisible());
    QCOMPARE(editor->objectName(), QStringLiteral("GammaUI"));
    QCOMPARE(editor->windowTitle(), QStringLiteral("Curve"));
    // Opening a well-formed curve shows no message box.
    QVERIFY(dialogs.shown.isEmpty());

    DataChartView *view = editor->chartView();
    QCOMPARE(view->chart()->title(), kGammaTag);
    QCOMPARE(view->axisX->min(), 0.0);
    QCOMPARE(view->axisX->max(), 4096.0);
    QCOMPARE(view->axisY->min(), 0.0);
    QCOMPARE(view->axisY->max(), 4095.0);

    // Series order is fixed: blue original, red edited curve with width 2, then the control-point
    // scatter; the generator keeps pointers to the last two.
    const QList<QAbstractSeries *> series = seriesOf(view);
    QCOMPARE(series.size(), 3);
    auto *original = qobject_cast<QSplineSeries *>(series[0]);
    auto *edited = qobject_cast<QSplineSeries *>(series[1]);
    auto *points = qobject_cast<QScatterSeries *>(series[2]);
    QVERIFY(original && edited && points);
    QCOMPARE(original->name(), QStringLiteral("Original Curve"));
    QCOMPARE(original->pen().color(), QColor(Qt::blue));
    QCOMPARE(edited->name(), QStringLiteral("Curve"));
    QCOMPARE(edited->pen().color(), QColor(Qt::red));
    QCOMPARE(edited->pen().width(), 2);
    QCOMPARE(g->splineSeries, edited);
    QCOMPARE(g->controlPointSeries, points);

    // Both curves pass through the parameter's 45 values.
    const Doubles values = host.values(kGammaTag);
    for (QSplineSeries *curve : {original, edited}) {
        // One curve point per integer x from 0 to 4096, and each knot's point carries the stored
        // value.
        QCOMPARE(curve->count(), 4097);
        for (int i = 0; i < kKnots.size(); ++i)
            QVERIFY2(near(curve->at(kKnots[i]).y(), values[i]), qPrintable(QString::number(kKnots[i])));
    }
    // 20 control points by default, each at a kControlX20 position and at the curve's own height
    // there.
    QCOMPARE(points->count(), 20);
    for (int i = 0; i < 20; ++i) {
        QCOMPARE(points->at(i).x(), double(kControlX20[i]));
        QCOMPARE(points->at(i).y(), g->curveY[kControlX20[i]]);
    }
    QCOMPARE(points->markerSize(), 12.0);

    // The formula fields start at coefficient 2.20 and slope 0.00, and slider positions are value
    // × 10000, so 2.2 gives 22000.
    QCOMPARE(child<QLineEdit>(editor, "gammaCoeffLineEdit")->text(), QStringLiteral("2.20"));
    QCOMPARE(child<QLineEdit>(editor, "slopeAtZeroLineEdit")->text(), QStringLiteral("0.00"));
    QCOMPARE(child<QDoubleSlider>(editor, "gammaCoeffSlider")->sliderPosition(), 22000);
    QCOMPARE(child<QDoubleSlider>(editor, "slopeAtZeroSlider")->sliderPosition(), 0);
    QCOMPARE(child<QDoubleSlider>(editor, "curveControlPointNumberSlider")->value(), 20.0);
    QCOMPARE(child<QLabel>(editor, "curveControlPointNumberLabel")->text(), QStringLiteral("20"));
    QCOMPARE(g->controlPointNumber, 20);
    // gammaCoeff reads -1.0 right after opening, before any formula edit.
    QCOMPARE(g->gammaCoeff, -1.0);
    // Opening sends nothing to the board.
    QVERIFY(host.frames.isEmpty());
}

void TestCurveEditors::gammaEditorReopensWithFormulaCurve()
{
    ScriptedDialogs dialogs;
    Host host;
    UIGenerator *g = host.generator;
    QWidget *first = CurveEditors::open(g, QStringLiteral("curve"), kGammaTag, nullptr);
    QVERIFY(first);
    // Each Enter applies its field, so both values reach the generator in turn.
    typeInto(child<QLineEdit>(first, "slopeAtZeroLineEdit"), QStringLiteral("0.01"));
    typeInto(child<QLineEdit>(first, "gammaCoeffLineEdit"), QStringLiteral("1.5"));
    QCOMPARE(g->gammaCoeff, 1.5);
    QCOMPARE(g->gammaSlope, 0.01);

    // A second request for the same curve brings the open editor forward.
    QCOMPARE(CurveEditors::open(g, QStringLiteral("curve"), kGammaTag, nullptr), first);

    // Closed, the editor is released; the parameter differs from the formula curve,
    // and the next editor shows the formula.
    QPointer<QWidget> closed(first);
    // Closing schedules deletion; delivering DeferredDelete runs it, and the QPointer going null
    // proves the editor was destroyed.
    first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(closed.isNull());
    // The stored values become the identity, so the blue curve can only match the formula if the
    // editor draws the formula rather than the parameter.
    host.element(kGammaTag)->setUIntArray(std::vector<unsigned int>(kKnots.begin(), kKnots.end()));
    auto *second = qobject_cast<GammaUI *>(CurveEditors::open(g, QStringLiteral("curve"), kGammaTag, nullptr));
    QVERIFY(second);
    // The formula for coefficient 1.5 and slope 0.01, sampled at five x positions against the
    // reopened editor's blue curve.
    const std::vector<double> formula = GammaCurve::gammaCurve(1.5, 0.01);
    auto *blue = qobject_cast<QSplineSeries *>(seriesOf(second->chartView()).value(0));
    QVERIFY(blue);
    for (int x : {1, 100, 709, 2048, 4096})
        QVERIFY2(near(blue->at(x).y(), formula[size_t(x)]), qPrintable(QString::number(x)));
    QCOMPARE(child<QLineEdit>(second, "gammaCoeffLineEdit")->text(), QStringLiteral("1.50"));
    // The slope is shown with three decimals and the coefficient with two; 0.01 × 10000 puts the
    // slope slider at 100.
    QCOMPARE(child<QLineEdit>(second, "slopeAtZeroLineEdit")->text(), QStringLiteral("0.010"));
    QCOMPARE(child<QDoubleSlider>(second, "gammaCoeffSlider")->sliderPosition(), 15000);
    QCOMPARE(child<QDoubleSlider>(second, "slopeAtZeroSlider")->sliderPosition(), 100);
    // The newest editor's red curve is the generator's.
    QCOMPARE(static_cast<QAbstractSeries *>(g->splineSeries), seriesOf(second->chartView()).value(1));
}

void TestCurveEditors::dragWritesOnReleaseOnly_data()
{
    // curveFollowsMove is true where the red curve is redrawn during a drag, and false for the
    // chart page, which leaves curveY alone until release.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("curveFollowsMove");
    QTest::newRow("gamma-curve editor") << QStringLiteral("curve") << true;
    QTest::newRow("chart page") << QStringLiteral("chart") << false;
}

void TestCurveEditors::dragWritesOnReleaseOnly()
{
    QFETCH(QString, kind);
    QFETCH(bool, curveFollowsMove);
    ScriptedDialogs dialogs;
    Host host;
    UIGenerator *g = host.generator;
    QWidget *window = CurveEditors::open(g, kind, kGammaTag, nullptr);
    QVERIFY(window);
    // The chart page builds asynchronously; QTRY_VERIFY polls until building has ended and the
    // control points exist.
    if (auto *page = qobject_cast<ChartPage *>(window))
        QTRY_VERIFY(!page->isBuilding() && g->controlPointSeries);
    // Mouse positions come from the chart's layout, which is only valid once the window is shown.
    QVERIFY(QTest::qWaitForWindowExposed(window));
    DataChartView *view = window->findChild<DataChartView *>();
    QVERIFY(view);
    QScatterSeries *points = g->controlPointSeries;
    QCOMPARE(points->count(), 20);

    // Pressing and dragging without a grabbed point reports nothing.
    QSignalSpy moves(view, &DataChartView::SignalScatterMove);
    QSignalSpy releases(view, &DataChartView::SignalScatterReleased);
    sendMouse(view, QEvent::MouseButtonPress, viewPoint(view, QPointF(709, 1500)), Qt::LeftButton);
    sendMouse(view, QEvent::MouseMove, viewPoint(view, QPointF(709, 1400)), Qt::LeftButton);
    sendMouse(view, QEvent::MouseButtonRelease, viewPoint(view, QPointF(709, 1400)), Qt::NoButton);
    QCOMPARE(moves.count(), 0);
    QCOMPARE(releases.count(), 0);

    // Point 8 is at x = 709; hovering grabs it, shows the vertical-resize cursor and, in the
    // editor, puts 709 into the x field.
    hoverControlPoint(g, 8);
    QCOMPARE(view->cursor().shape(), Qt::SizeVerCursor);
    QCOMPARE(g->selectedPointIndex, 8);
    if (kind == QLatin1String("curve"))
        QCOMPARE(child<QLineEdit>(window, "curvePointXLineEdit")->text(), QStringLiteral("709"));

    // The parameter no longer matches the drawn curve: any write would show.
    host.element(kGammaTag)->setUIntArray(std::vector<unsigned int>(45, 1));
    const Doubles before = host.values(kGammaTag);
    const std::vector<double> curveBefore = CurveEditors::curveOf(g);

    // Sideways and down: the point only goes down.
    sendMouse(view, QEvent::MouseButtonPress, viewPoint(view, QPointF(709, 1200)), Qt::LeftButton);
    sendMouse(view, QEvent::MouseMove, viewPoint(view, QPointF(900, 1000)), Qt::LeftButton);
    QCOMPARE(moves.count(), 1);
    const double movedY = moves.last().at(0).toPointF().y();
    QVERIFY2(near(movedY, 1000, 30), qPrintable(QString::number(movedY)));
    QCOMPARE(points->at(8), QPointF(709, movedY));
    // Moving neither changes the model nor sends a frame.
    QCOMPARE(host.values(kGammaTag), before);
    QVERIFY(host.frames.isEmpty());
    if (curveFollowsMove) {
        QVERIFY(near(g->curveY[709], movedY));
        QVERIFY(near(g->splineSeries->at(709).y(), movedY));
    } else {
        QCOMPARE(g->curveY[709], curveBefore[709]);
    }

    // Releasing at a different x still keeps the point at 709 and its selection at 8.
    sendMouse(view, QEvent::MouseButtonRelease, viewPoint(view, QPointF(900, 900)), Qt::NoButton);
    QCOMPARE(releases.count(), 1);
    const double releasedY = releases.last().at(0).toPointF().y();
    QCOMPARE(points->at(8), QPointF(709, releasedY));
    QCOMPARE(g->selectedPointIndex, 8);

    // The curve runs through every control point, and the 45 values are read off it.
    for (int i = 0; i < points->count(); ++i)
        QVERIFY2(near(g->curveY[int(points->at(i).x())], points->at(i).y()), qPrintable(QString::number(i)));
    QVERIFY(near(g->splineSeries->at(709).y(), releasedY));
    const Doubles written = host.values(kGammaTag);
    QCOMPARE(written.size(), 45);
    QCOMPARE(written, knotValuesOf(g));
    QVERIFY(written != before);
    QCOMPARE(written.first(), std::trunc(points->at(0).y()));
    QCOMPARE(written.last(), std::trunc(GammaCurve::holdCurveValue(points->at(19).y())));

    // One patch for the curve, and the board's state is the model's again.
    const QList<QJsonArray> patches = host.patches();
    // A release produces exactly one patch, whose operations all address paths under the gamma
    // tag, and the board's scene then equals the model's.
    QCOMPARE(patches.size(), 1);
    QVERIFY(!patches.first().isEmpty());
    for (const QJsonValue &op : patches.first())
        QVERIFY(op.toObject().value(QStringLiteral("path")).toString().startsWith(kGammaTag));
    QCOMPARE(host.scene(kGammaTag), host.modelScene(kGammaTag));
    QVERIFY(dialogs.shown.isEmpty());
}

void TestCurveEditors::formulaEditsAreLimited_data()
{
    // Each row types into one edit and gives the text shown afterwards, the resulting coefficient
    // and slope, and the matching slider position.
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<double>("coefficient");
    QTest::addColumn<double>("slope");
    QTest::addColumn<int>("sliderPosition");

    const QString coeff = QStringLiteral("gammaCoeffLineEdit");
    const QString slope = QStringLiteral("slopeAtZeroLineEdit");
    // The coefficient is held to 0.01..20 and text that is not a number gives 0.01; the slope is
    // held to -0.05..0.05 and NaN gives -0.05; each slider is at value × 10000, e.g. 20 → 200000.
    QTest::newRow("coefficient inside") << coeff << "3.5" << "3.5" << 3.5 << 0.0 << 35000;
    QTest::newRow("coefficient above 20") << coeff << "25" << "20" << 20.0 << 0.0 << 200000;
    QTest::newRow("coefficient 0") << coeff << "0" << "0.01" << 0.01 << 0.0 << 100;
    QTest::newRow("coefficient no number") << coeff << "abc" << "0.01" << 0.01 << 0.0 << 100;
    // A slope edit also sets gammaCoeff, to the 2.2 already in the coefficient field.
    QTest::newRow("slope above 0.05") << slope << "0.2" << "0.05" << 2.2 << 0.05 << 500;
    QTest::newRow("slope below -0.05") << slope << "-1" << "-0.05" << 2.2 << -0.05 << -500;
    QTest::newRow("slope NaN") << slope << "nan" << "-0.05" << 2.2 << -0.05 << -500;
}

void TestCurveEditors::formulaEditsAreLimited()
{
    QFETCH(QString, edit);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(double, coefficient);
    QFETCH(double, slope);
    QFETCH(int, sliderPosition);
    ScriptedDialogs dialogs;
    Host host;
    UIGenerator *g = host.generator;
    QWidget *editor = CurveEditors::open(g, QStringLiteral("curve"), kGammaTag, nullptr);
    QVERIFY(editor);

    auto *lineEdit = editor->findChild<QLineEdit *>(edit);
    typeInto(lineEdit, typed);
    QCOMPARE(lineEdit->text(), shown);
    QCOMPARE(g->gammaCoeff, coefficient);
    QCOMPARE(g->gammaSlope, slope);
    // The checked slider belongs to the edited field.
    const char *sliderName = edit == QLatin1String("gammaCoeffLineEdit") ? "gammaCoeffSlider" : "slopeAtZeroSlider";
    QCOMPARE(child<QDoubleSlider>(editor, sliderName)->sliderPosition(), sliderPosition);

    // The red curve is the formula's; its control points sit on it.
    const std::vector<double> formula = GammaCurve::gammaCurve(coefficient, slope);
    for (int x : {0, 2, 709, 4096})
        QCOMPARE(g->splineSeries->at(x).y(), formula[size_t(x)]);
    for (int i = 0; i < g->controlPointSeries->count(); ++i)
        QCOMPARE(g->controlPointSeries->at(i), QPointF(kControlX20[i], formula[size_t(kControlX20[i])]));

    // The written values match gammaKnots for the same numbers, sent as one patch.
    QCOMPARE(host.values(kGammaTag), gammaKnots(coefficient, slope));
    QCOMPARE(host.patches().size(), 1);
}

void TestCurveEditors::formulaWritesKnotValues_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("coefficient");
    QTest::addColumn<QString>("slope");
    QTest::addColumn<Doubles>("expected");

    // Coefficient 1 with slope 0 gives y = x × 4095 / 4096 truncated, e.g. 2048 → 2047 and 4096 →
    // 4095.
    Doubles linear;
    for (int x : kKnots)
        linear << std::trunc(x * 4095.0 / 4096.0);
    QTest::newRow("2.2 typed") << "edit" << "2.2" << "0" << kGamma22;
    QTest::newRow("2.2 dragged") << "slider" << "2.2" << "0" << kGamma22;
    QTest::newRow("1 typed") << "edit" << "1" << "0" << linear;
    // 1/20 - 0.05 = 0, so every knot becomes 4095.
    QTest::newRow("20 and -0.05 typed") << "edit" << "20" << "-0.05" << Doubles(45, 4095.0);
}

void TestCurveEditors::formulaWritesKnotValues()
{
    QFETCH(QString, path);
    QFETCH(QString, coefficient);
    QFETCH(QString, slope);
    QFETCH(Doubles, expected);
    ScriptedDialogs dialogs;
    Host host;
    QWidget *editor = CurveEditors::open(host.generator, QStringLiteral("curve"), kGammaTag, nullptr);
    QVERIFY(editor);

    // Slope before coefficient, so the coefficient's Enter applies both values.
    if (path == QLatin1String("edit")) {
        typeInto(child<QLineEdit>(editor, "slopeAtZeroLineEdit"), slope);
        typeInto(child<QLineEdit>(editor, "gammaCoeffLineEdit"), coefficient);
    } else {
        auto *slider = child<QDoubleSlider>(editor, "gammaCoeffSlider");
        // Slider positions are value × 10000, so 2.2 gives 22000.
        const int target = int(coefficient.toDouble() * 10000);
        // Moving shows the coefficient and redraws, but writes nothing.
        slider->setSliderDown(true);
        slider->setSliderPosition(90000);
        QCOMPARE(child<QLineEdit>(editor, "gammaCoeffLineEdit")->text(), QStringLiteral("9.00"));
        QVERIFY(near(host.generator->splineSeries->at(2).y(), GammaCurve::gammaCurve(9.0, 0)[2]));
        slider->setSliderPosition(target);
        QCOMPARE(child<QLineEdit>(editor, "gammaCoeffLineEdit")->text(), QStringLiteral("2.20"));
        QVERIFY(host.frames.isEmpty());
        slider->setSliderDown(false);
        // Only the release sends, and it sends exactly one frame.
        QCOMPARE(host.frames.size(), 1);
    }
    // The written values match the row, and the board's scene equals the model's.
    QCOMPARE(host.values(kGammaTag), expected);
    QCOMPARE(host.scene(kGammaTag), host.modelScene(kGammaTag));
}

void TestCurveEditors::typedPointAndControlPointCount()
{
    ScriptedDialogs dialogs;
    Host host;
    UIGenerator *g = host.generator;
    QWidget *editor = CurveEditors::open(g, QStringLiteral("curve"), kGammaTag, nullptr);
    QVERIFY(editor);
    auto *setButton = child<QPushButton>(editor, "setCurvePointBtn");
    auto *yEdit = child<QLineEdit>(editor, "curvePointYLineEdit");
    const std::vector<double> original = CurveEditors::curveOf(g);

    // Nothing selected: the button does nothing.
    yEdit->setText(QStringLiteral("2000"));
    setButton->click();
    QVERIFY(CurveEditors::curveOf(g) == original);

    // A hovered point goes to the typed height; the curve follows; nothing is written.
    hoverControlPoint(g, 10);
    QCOMPARE(child<QLineEdit>(editor, "curvePointXLineEdit")->text(), QStringLiteral("1075"));
    yEdit->setText(QStringLiteral("2000"));
    setButton->click();
    QCOMPARE(g->controlPointSeries->at(10), QPointF(1075, 2000));
    QVERIFY(near(g->curveY[1075], 2000));
    QVERIFY(near(g->splineSeries->at(1075).y(), 2000));
    QCOMPARE(yEdit->text(), QStringLiteral("2000"));
    QVERIFY(host.frames.isEmpty());

    // Three control points on the unchanged curve.
    const std::vector<double> curve = CurveEditors::curveOf(g);
    dragSlider(child<QDoubleSlider>(editor, "curveControlPointNumberSlider"), {100000, 30000});
    QCOMPARE(g->controlPointNumber, 3);
    QCOMPARE(child<QLabel>(editor, "curveControlPointNumberLabel")->text(), QStringLiteral("3"));
    QCOMPARE(g->controlPointSeries->count(), 3);
    QCOMPARE(g->controlPointSeries->at(0), QPointF(0, curve[0]));
    QCOMPARE(g->controlPointSeries->at(1), QPointF(2048, curve[2048]));
    QCOMPARE(g->controlPointSeries->at(2), QPointF(4096, curve[4096]));
    QVERIFY(CurveEditors::curveOf(g) == curve);

    // The selection (10) is past the three points now: a release does nothing.
    emit qobject_cast<GammaUI *>(editor)->chartView()->SignalScatterReleased(QPointF(1075, 100));
    QVERIFY(CurveEditors::curveOf(g) == curve);
    QVERIFY(host.frames.isEmpty());
    QVERIFY(dialogs.shown.isEmpty());
}

void TestCurveEditors::curveKeepsElementType_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<Doubles>("expected");

    // For f32 the written values are the formula's unrounded values; for u8 they are kGamma22 held
    // to 255.
    Doubles real;
    for (int x : kKnots)
        real << std::pow(x / 4096.0, 1.0 / 2.2) * 4095.0;
    Doubles u8;
    for (double v : kGamma22)
        u8 << std::min(v, 255.0);
    QTest::newRow("u16") << "/curves/u16curve" << kGamma22;
    QTest::newRow("s16") << "/curves/s16curve" << kGamma22;
    QTest::newRow("f32 keeps fractions") << "/curves/f32curve" << real;
    QTest::newRow("u8 limited to its type") << "/curves/u8curve" << u8;
}

void TestCurveEditors::curveKeepsElementType()
{
    QFETCH(QString, tag);
    QFETCH(Doubles, expected);
    // The same temporary document serves as both UI description and IQ file.
    QTemporaryDir dir;
    const QString file = writeTypedCurves(dir);
    ScriptedDialogs dialogs;
    Host host(file, file);
    QVERIFY(host.loaded);
    UIGenerator *g = host.generator;
    // Read before the editor opens, to compare the drawn curve with the stored values.
    const Doubles stored = host.values(tag);
    QWidget *editor = CurveEditors::open(g, QStringLiteral("curve"), tag, nullptr);
    QVERIFY(editor);

    // Drawn through the values truncated to integers (f32: 12.9 at x = 16 is drawn as 12).
    for (int i = 0; i < kKnots.size(); ++i)
        QVERIFY2(near(g->curveY[kKnots[i]], std::trunc(stored[i])), qPrintable(QString::number(kKnots[i])));
    if (tag.endsWith(QLatin1String("f32curve")))
        QVERIFY(near(g->curveY[16], 12.0));

    // Coefficient 2.2 with slope 0 produces kGamma22, and the written values take the element's
    // type.
    typeInto(child<QLineEdit>(editor, "gammaCoeffLineEdit"), QStringLiteral("2.2"));
    const Doubles written = host.values(tag);
    QCOMPARE(written.size(), expected.size());
    // A tight tolerance, because f32 values are compared with their fractions kept.
    for (int i = 0; i < expected.size(); ++i)
        QVERIFY2(near(written[i], expected[i], 1e-9),
                 qPrintable(QStringLiteral("%1: %2 != %3").arg(i).arg(written[i]).arg(expected[i])));
    QCOMPARE(host.patches().size(), 1);
    QVERIFY(dialogs.shown.isEmpty());
}

void TestCurveEditors::refusedOpenings_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("shortCurve");
    QTest::addColumn<bool>("iqLoaded");
    QTest::addColumn<QString>("message");

    // The short-curve message names the tag and both counts; a missing IQ file gives a different
    // message.
    const QString tooShort = QStringLiteral("Warning: The curve %1 holds 10 values; a curve needs 45.").arg(kGammaTag);
    QTest::newRow("editor, short curve") << "curve" << true << true << tooShort;
    QTest::newRow("chart page, short curve") << "chart" << true << true << tooShort;
    QTest::newRow("editor, no IQ file") << "curve" << false << false
                                        << QStringLiteral("Warning: Please load IQ file first.");
}

void TestCurveEditors::refusedOpenings()
{
    QFETCH(QString, kind);
    QFETCH(bool, shortCurve);
    QFETCH(bool, iqLoaded);
    QFETCH(QString, message);
    ScriptedDialogs dialogs;
    Host host;
    UIGenerator *g = host.generator;
    // Ten values of 7 make the curve too short, and iqLoaded is set per row.
    if (shortCurve)
        host.element(kGammaTag)->setUIntArray(std::vector<unsigned int>(10, 7));
    host.model->iqLoaded = iqLoaded;
    // A snapshot of the model's scene, compared after the release below.
    const QByteArray document = host.modelScene(kGammaTag);

    // A refused opening still returns and shows a window, titled with the tag, but it has no
    // series and no control points, and exactly one warning is shown.
    QWidget *window = CurveEditors::open(g, kind, kGammaTag, nullptr);
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QCOMPARE(dialogs.messageTexts(), QStringList{message});
    DataChartView *view = window->findChild<DataChartView *>();
    QCOMPARE(view->chart()->title(), kGammaTag);
    QVERIFY(seriesOf(view).isEmpty());
    QVERIFY(!g->controlPointSeries);

    // No handler: a release on the chart changes nothing.
    emit view->SignalScatterReleased(QPointF(709, 100));
    QCOMPARE(host.modelScene(kGammaTag), document);
    QVERIFY(host.frames.isEmpty());
}

void TestCurveEditors::splineFailureIsShown_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("firstX");
    QTest::addColumn<QString>("failure");
    // Each row expects the spline's own message text, which is compared verbatim with the
    // "Warning: " prefix added.
    QTest::newRow("editor, two points") << "curve" << 0 << QString::fromUtf8("构造失败,已知点数过少");
    QTest::newRow("chart page, two points") << "chart" << 0 << QString::fromUtf8("构造失败,已知点数过少");
    QTest::newRow("editor, first point past 0") << "curve" << 100 << QString::fromUtf8("不支持外插值");
}

// Control points that the spline cannot take (a two-point line made controllable over
// the editor's chart) are refused with the spline's message; nothing is written.
void TestCurveEditors::splineFailureIsShown()
{
    QFETCH(QString, kind);
    QFETCH(int, firstX);
    QFETCH(QString, failure);
    ScriptedDialogs dialogs;
    Host host;
    UIGenerator *g = host.generator;
    QWidget *window = CurveEditors::open(g, kind, kGammaTag, nullptr);
    // A chart page has to finish building before its control points exist.
    if (auto *page = qobject_cast<ChartPage *>(window))
        QTRY_VERIFY(!page->isBuilding() && g->controlPointSeries);
    DataChartView *view = window->findChild<DataChartView *>();
    const QByteArray document = host.modelScene(kGammaTag);
    const std::vector<double> curve = CurveEditors::curveOf(g);

    // A two-point line from (firstX, 0) to (4096, 4095); when firstX is past 0 a third point at x
    // 4200 is added, and because the line is controllable its points become the control points.
    QVector<QPoint> line = {QPoint(firstX, 0), QPoint(4096, 4095)};
    if (firstX > 0)
        line.append(QPoint(4200, 4095));
    g->DataChartAddLine(view, line, QStringLiteral("line"), Qt::green, 2, true);
    // Point 1 is selected and released at a new height, which starts the spline build that fails.
    hoverControlPoint(g, 1);
    QCOMPARE(g->selectedPointIndex, 1);
    emit view->SignalScatterReleased(QPointF(4096, 3000));

    // The failure is shown as one warning, and the curve, the model and the frames are unchanged.
    QCOMPARE(dialogs.messageTexts(), QStringList{QStringLiteral("Warning: ") + failure});
    QVERIFY(CurveEditors::curveOf(g) == curve);
    QCOMPARE(host.modelScene(kGammaTag), document);
    QVERIFY(host.frames.isEmpty());
}

void TestCurveEditors::chartPageShowsElementCurve()
{
    ScriptedDialogs dialogs;
    Host host;
    UIGenerator *g = host.generator;
    // A curve that is not the identity, so that the reset to the identity is not enough.
    std::vector<unsigned int> values;
    for (int x : kKnots)
        values.push_back(static_cast<unsigned int>(4095 - x * 4095 / 4096));
    host.element(kGammaTag)->setUIntArray(values);
    // Set to 7 so that the check below shows opening the page sets it back to 20.
    g->controlPointNumber = 7;

    EditorLauncher::attach(g);
    emit g->editorRequested(QStringLiteral("chart"), kGammaTag, nullptr);
    ChartPage *page = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *p = qobject_cast<ChartPage *>(w))
            page = p;
    QVERIFY(page);
    QCOMPARE(page->objectName(), QStringLiteral("ChartView"));
    QVERIFY(page->isVisible());
    // `built` may already have fired before the spy was made; otherwise wait up to ten seconds for
    // it.
    QSignalSpy built(page, &ChartPage::built);
    QVERIFY(built.count() == 1 || built.wait(10000));

    DataChartView *view = page->chartView();
    QCOMPARE(view->objectName(), QStringLiteral("chartWidget"));
    QCOMPARE(view->chart()->title(), kGammaTag);
    QCOMPARE(view->axisX->max(), 4096.0);
    QCOMPARE(view->axisY->max(), 4095.0);
    const QList<QAbstractSeries *> series = seriesOf(view);
    // The page has no blue original curve, only the red curve of 4097 points through the stored
    // values and the control points.
    QCOMPARE(series.size(), 2);
    auto *curve = qobject_cast<QSplineSeries *>(series[0]);
    QVERIFY(curve);
    QCOMPARE(curve->name(), QStringLiteral("Curve"));
    QCOMPARE(curve->pen().color(), QColor(Qt::red));
    QCOMPARE(curve->count(), 4097);
    for (int i = 0; i < kKnots.size(); ++i)
        QVERIFY2(near(curve->at(kKnots[i]).y(), values[size_t(i)]), qPrintable(QString::number(kKnots[i])));
    QCOMPARE(g->controlPointNumber, 20);
    QCOMPARE(static_cast<QAbstractSeries *>(g->controlPointSeries), series[1]);
    QCOMPARE(g->controlPointSeries->count(), 20);
    for (int i = 0; i < 20; ++i)
        QCOMPARE(g->controlPointSeries->at(i).x(), double(kControlX20[i]));
    // The last value is 0 at x = 4096.
    QCOMPARE(g->curveY[4096], 0.0);
    QVERIFY(host.frames.isEmpty());
    QVERIFY(dialogs.shown.isEmpty());
}

void TestCurveEditors::chartPageGoesWhileBuilding()
{
    ScriptedDialogs dialogs;
    Host host;
    UIGenerator *g = host.generator;
    // Each page is deleted as soon as it opens, while it is still building.
    for (int i = 0; i < 20; ++i) {
        QWidget *page = CurveEditors::open(g, QStringLiteral("chart"), kGammaTag, nullptr);
        delete page;
    }
    // After the pending events have run, the generator holds no series pointers.
    QCoreApplication::processEvents();
    QVERIFY(!g->splineSeries);
    QVERIFY(!g->controlPointSeries);
    // The generator still draws into a page that stays.
    auto *page = qobject_cast<ChartPage *>(CurveEditors::open(g, QStringLiteral("chart"), kGammaTag, nullptr));
    QTRY_VERIFY(!page->isBuilding() && g->controlPointSeries);
    QCOMPARE(seriesOf(page->chartView()).size(), 2);
}

void TestCurveEditors::addSplineSeries_data()
{
    // Rows cover two line widths with control points, and a curve without them.
    QTest::addColumn<bool>("controlable");
    QTest::addColumn<int>("lineWidth");
    QTest::newRow("controllable, width 2") << true << 2;
    QTest::newRow("controllable, width 5") << true << 5;
    QTest::newRow("curve only") << false << 1;
}

void TestCurveEditors::addSplineSeries()
{
    QFETCH(bool, controlable);
    QFETCH(int, lineWidth);
    Host host;
    UIGenerator *g = host.generator;
    DataChartView view;
    // An identity curve with three out-of-range heights at control positions: 5000, -3 and NaN.
    for (int i = 0; i < UIGenerator::kCurvePoints; ++i)
        g->curveY[i] = i;
    g->curveY[75] = 5000;
    g->curveY[150] = -3;
    g->curveY[225] = std::numeric_limits<double>::quiet_NaN();
    // Kept to check that a spline without control points leaves the generator's existing scatter
    // in place.
    QScatterSeries *earlier = g->controlPointSeries;

    g->DataChartAddSpline(&view, 20, QStringLiteral("name"), Qt::magenta, lineWidth, controlable);
    const QList<QAbstractSeries *> series = seriesOf(&view);
    QCOMPARE(series.size(), controlable ? 2 : 1);
    auto *curve = qobject_cast<QSplineSeries *>(series[0]);
    QCOMPARE(g->splineSeries, curve);
    QCOMPARE(curve->name(), QStringLiteral("name"));
    QCOMPARE(curve->pen().width(), lineWidth);
    // The curve is attached to both axes.
    QCOMPARE(curve->attachedAxes().size(), 2);
    // Drawn held to 0 .. 4095.
    QCOMPARE(curve->at(75).y(), 4095.0);
    QCOMPARE(curve->at(150).y(), 0.0);
    QCOMPARE(curve->at(225).y(), 0.0);
    QCOMPARE(curve->at(4000).y(), 4000.0);
    if (!controlable) {
        QCOMPARE(g->controlPointSeries, earlier);
        return;
    }
    auto *points = qobject_cast<QScatterSeries *>(series[1]);
    QCOMPARE(g->controlPointSeries, points);
    // The marker size is the line width plus 10.
    QCOMPARE(points->markerSize(), double(lineWidth + 10));
    QCOMPARE(points->markerShape(), QScatterSeries::MarkerShapeCircle);
    QCOMPARE(points->brush().color(), QColor(Qt::magenta));
    // Control points sit on the raw curve.
    QCOMPARE(points->at(1), QPointF(75, 5000));
    QCOMPARE(points->at(2), QPointF(150, -3));
}

void TestCurveEditors::addLineAndHover()
{
    Host host;
    UIGenerator *g = host.generator;
    DataChartView view;
    QSignalSpy shown(g, &UIGenerator::SignalDataChartUpdateMousePos);
    // Four points, two of them the same (100, 20) at indexes 1 and 2; width 3, with control
    // points.
    g->DataChartAddLine(&view, {QPoint(0, 10), QPoint(100, 20), QPoint(100, 20), QPoint(4096, 4095)},
                        QStringLiteral("line"), Qt::green, 3, true);
    QVERIFY(g->lineSeries);
    QCOMPARE(g->lineSeries->count(), 4);
    QCOMPARE(g->lineSeries->name(), QStringLiteral("line"));
    QCOMPARE(g->controlPointSeries->count(), 4);
    // 3 + 10, following the width-plus-ten marker rule.
    QCOMPARE(g->controlPointSeries->markerSize(), 13.0);

    // A hover elsewhere grabs but selects nothing; on a point, the last match wins.
    emit g->controlPointSeries->hovered(QPointF(50, 15), true);
    QCOMPARE(view.cursor().shape(), Qt::SizeVerCursor);
    QCOMPARE(g->selectedPointIndex, -1);
    QCOMPARE(shown.count(), 0);
    // Both matching indexes report the position, so the signal fires twice and the later index, 2,
    // stays selected.
    emit g->controlPointSeries->hovered(QPointF(100, 20), true);
    QCOMPARE(g->selectedPointIndex, 2);
    QCOMPARE(shown.count(), 2);
    QCOMPARE(shown.last().at(0).toPointF(), QPointF(100, 20));
    // Leaving restores the arrow cursor but keeps the selection.
    emit g->controlPointSeries->hovered(QPointF(100, 20), false);
    QCOMPARE(view.cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(g->selectedPointIndex, 2);
}

// Creates the application object and runs every test slot of TestCurveEditors.
QTEST_MAIN(TestCurveEditors)
#include "tst_curveeditors.moc"
