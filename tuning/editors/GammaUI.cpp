/*
 * Drives one gamma-curve editor window. open() fills the form from the generator's stored formula,
 * draws the parameter's curve and connects the handlers, which then turn slider, line-edit and
 * chart events into changes of the generator's curve. A formula change goes through storeFormula
 * and then applyFormula, which builds the gamma curve, sets it as the generator's curve, redraws
 * it and slides the control points onto it; final edits also call writeKnots. Control-point drags
 * go through dragSelectedPoint, which moves the selected point, resamples and redraws. The
 * generator's gammaCoeff and gammaSlope keep the formula between windows, with kUnset marking a
 * value never applied.
 */
#include "GammaUI.h"

#include "CurveEditors.h"
#include "DataChartView.h"
#include "DialogProvider.h"
#include "GammaCurve.h"
#include "IQModel.h"
#include "UIGenerator.h"
#include "ui_GammaUI.h"

#include <QDebug>
#include <QtCharts/QChart>
#include <QtCharts/QScatterSeries>

namespace {

// The sentinel kept in the generator's gammaCoeff and gammaSlope while no formula value is
// applied; it is compared exactly, so only this exact value counts as unset.
constexpr double kUnset = -1.0;

bool isSet(double formulaValue)
{
    return formulaValue != kUnset;
}

QString coefficientText(double c)
{
    // The coefficient is shown with two decimals, e.g. 2.2 shows as "2.20".
    return QString::number(c, 'f', 2);
}

QString slopeText(double s)
{
    // The slope is shown with three decimals, e.g. 4.5 shows as "4.500".
    return QString::number(s, 'f', 3);
}

} // namespace

GammaUI::GammaUI(UIGenerator *generator, const QString &widgetTag, const QString &label)
    : QWidget(nullptr), ui(new Ui::GammaUI), mGenerator(generator), mTag(widgetTag), mLabel(label)
{
    ui->setupUi(this);
    // Each slider is limited to GammaCurve's bounds for its quantity before open() sets any value.
    ui->gammaCoeffSlider->setRange(GammaCurve::kMinCoefficient, GammaCurve::kMaxCoefficient);
    ui->slopeAtZeroSlider->setRange(GammaCurve::kMinSlope, GammaCurve::kMaxSlope);
    ui->curveControlPointNumberSlider->setRange(GammaCurve::kMinControlPoints, GammaCurve::kMaxControlPoints);
}

GammaUI::~GammaUI()
{
    // mGenerator is a QPointer, so this passes null once the generator is destroyed or forgotten.
    CurveEditors::forgetSeriesOf(mGenerator, ui->gammaCurveWidget);
}

void GammaUI::forgetGenerator()
{
    // After this, the handlers that touch the generator stop at their null check.
    mGenerator = nullptr;
}

DataChartView *GammaUI::chartView() const
{
    return ui->gammaCurveWidget;
}

void GammaUI::open()
{
    setWindowTitle(mLabel);
    show();
    // Read once; the rest of open() works on this local pointer.
    UIGenerator *g = mGenerator;
    if (!g)
        return;

    // An applied coefficient from an earlier window is restored into both the edit and the slider;
    // an unset one leaves the form's defaults.
    if (isSet(g->gammaCoeff)) {
        ui->gammaCoeffLineEdit->setText(coefficientText(g->gammaCoeff));
        ui->gammaCoeffSlider->setValue(g->gammaCoeff, true);
    }
    if (isSet(g->gammaSlope)) {
        ui->slopeAtZeroLineEdit->setText(slopeText(g->gammaSlope));
        ui->slopeAtZeroSlider->setValue(g->gammaSlope, true);
    }
    // The control-point count always restarts at the default, whatever count the generator held
    // before.
    ui->curveControlPointNumberSlider->setValue(double(GammaCurve::kDefaultControlPoints), true);
    // Until a formula was applied the editor shows the parameter; afterwards the
    // generator's current curve.
    const bool showParameter = !isSet(g->gammaCoeff) && !isSet(g->gammaSlope);
    // When neither coefficient nor slope was ever applied, the curve starts as the identity and is
    // replaced below by the parameter's own curve if its knots convert.
    if (showParameter)
        CurveEditors::setCurve(g, GammaCurve::identityCurve());
    // Read back through the slider, so the generator's count matches what the slider actually
    // holds.
    g->controlPointNumber = static_cast<int>(ui->curveControlPointNumberSlider->value());
    qDebug().noquote() << "###### m_controlPointsNum:" << g->controlPointNumber;

    ui->gammaCurveWidget->chart()->setTitle(mTag);
    qDebug().noquote() << mTag + QStringLiteral("#") + mLabel;

    // The status decides the rest: Missing returns silently, a missing IQ file or scene path
    // warns, TooShort shows the parameter's error, and only Ready draws the chart.
    const CurveEditors::CurveParameter p = CurveEditors::readParameter(g->model(), mTag);
    if (p.status == CurveEditors::CurveParameter::Status::Missing)
        return;
    IQModel *model = g->model();
    // This is checked after Missing, so a window without a registered parameter never warns about
    // the IQ file.
    if (!model->iqLoaded || model->scenePath.isEmpty()) {
        DialogProvider::instance()->warning(nullptr, QStringLiteral("Warning"),
                                            QStringLiteral("Please load IQ file first."));
        return;
    }
    if (p.status == CurveEditors::CurveParameter::Status::TooShort) {
        CurveEditors::showWarning(this, p.error);
        return;
    }

    if (p.status == CurveEditors::CurveParameter::Status::Ready) {
        DataChartView *view = ui->gammaCurveWidget;
        // X runs from 0 to kCurveMaxX and Y over the parameter's own range, so both splines are
        // drawn on the parameter's scale.
        view->axisX->setRange(0, GammaCurve::kCurveMaxX);
        view->axisY->setRange(p.rangeMin, p.rangeMax);
        if (showParameter) {
            std::vector<double> curve;
            QString error;
            // If the knot values fail to convert, the identity curve set above stays and the error
            // text is dropped.
            if (GammaCurve::curveFromKnotValues(p.values, &curve, &error))
                CurveEditors::setCurve(g, curve);
        }
        // There are two splines: the blue, width-1 "Original Curve" and the red, width-2 labelled
        // curve, and only the second passes true as its last argument.
        emit g->SignalDataChartAddSpline(view, g->controlPointNumber, QStringLiteral("Original Curve"),
                                         QColor(Qt::blue), 1, false);
        emit g->SignalDataChartAddSpline(view, g->controlPointNumber, mLabel, QColor(Qt::red), 2, true);
    }
    // The connections are made here, not in the constructor, so a window whose open() returned
    // early never reacts to the sliders or the chart.
    connectHandlers();
}

void GammaUI::connectHandlers()
{
    UIGenerator *g = mGenerator;
    DataChartView *view = ui->gammaCurveWidget;
    // The read-out follows the generator's mouse signal, which dragSelectedPoint also emits.
    connect(g, &UIGenerator::SignalDataChartUpdateMousePos, this, &GammaUI::onMousePosUpdated);
    connect(view, &DataChartView::SignalScatterReleased, this, &GammaUI::onControlPointReleased);
    connect(view, &DataChartView::SignalScatterMove, this, &GammaUI::onControlPointMoved);

    // Setting a slider from code calls no handler: they listen to what only dragging
    // produces.
    ui->gammaCoeffSlider->setValue(ui->gammaCoeffLineEdit->text().toDouble(), true);
    ui->slopeAtZeroSlider->setValue(ui->slopeAtZeroLineEdit->text().toDouble(), true);

    // Moves update the formula live; releases and finished edits also write the knots.
    connect(ui->gammaCoeffSlider, &QAbstractSlider::sliderMoved, this, &GammaUI::onCoeffSliderMoved);
    connect(ui->gammaCoeffSlider, &QAbstractSlider::sliderReleased, this, &GammaUI::onCoeffSliderReleased);
    connect(ui->slopeAtZeroSlider, &QAbstractSlider::sliderMoved, this, &GammaUI::onSlopeSliderMoved);
    connect(ui->slopeAtZeroSlider, &QAbstractSlider::sliderReleased, this, &GammaUI::onSlopeSliderReleased);
    connect(ui->gammaCoeffLineEdit, &QLineEdit::editingFinished, this, &GammaUI::onCoeffEditFinished);
    connect(ui->slopeAtZeroLineEdit, &QLineEdit::editingFinished, this, &GammaUI::onSlopeEditFinished);
    // Only dragging changes the count; it has no release handler.
    connect(ui->curveControlPointNumberSlider, &QAbstractSlider::sliderMoved, this,
            &GammaUI::onControlPointCountMoved);
    connect(ui->setCurvePointBtn, &QPushButton::clicked, this, &GammaUI::onSetCurvePointClicked);
}

// ---- the formula ----------------------------------------------------------------------

void GammaUI::storeFormula(double c, double s)
{
    // These are plain stores with no check, so callers test mGenerator first.
    mGenerator->gammaCoeff = c;
    mGenerator->gammaSlope = s;
}

void GammaUI::applyFormula(double c, double s)
{
    UIGenerator *g = mGenerator;
    // The generator's curve is replaced before the redraw, then the existing control points are
    // moved onto it; without a control-point series only the curve changes.
    const std::vector<double> curve = GammaCurve::gammaCurve(c, s);
    CurveEditors::setCurve(g, curve);
    CurveEditors::redrawCurve(g, true);
    if (g->controlPointSeries)
        g->controlPointSeries->replace(GammaCurve::movedOntoCurve(g->controlPointSeries->pointsVector(), curve));
}

void GammaUI::writeKnots()
{
    // Writes the generator's knots into the parameter tagged mTag, with this window passed along.
    CurveEditors::writeKnots(mGenerator, mTag, this);
}

// sliderMoved comes before the slider takes the new position as its value: the moved
// slider's value is the position it reports.
void GammaUI::onCoeffSliderMoved(int position)
{
    if (!mGenerator)
        return;
    // The coefficient is the reported position divided by scaleFactor (position 220 with factor
    // 100 gives 2.2); the slope is the other slider's current value.
    const double c = position / ui->gammaCoeffSlider->scaleFactor();
    const double s = ui->slopeAtZeroSlider->value();
    storeFormula(c, s);
    ui->gammaCoeffLineEdit->setText(coefficientText(c));
    applyFormula(c, s);
}

void GammaUI::onSlopeSliderMoved(int position)
{
    if (!mGenerator)
        return;
    // This mirrors onCoeffSliderMoved: the slope comes from the position and the coefficient from
    // the other slider.
    const double c = ui->gammaCoeffSlider->value();
    const double s = position / ui->slopeAtZeroSlider->scaleFactor();
    storeFormula(c, s);
    ui->slopeAtZeroLineEdit->setText(slopeText(s));
    applyFormula(c, s);
}

void GammaUI::onCoeffSliderReleased()
{
    UIGenerator *g = mGenerator;
    if (!g)
        return;
    // A release with no prior move leaves the coefficient unset, so both slider values are stored
    // first and the coefficient passed on is the slider's value rather than kUnset.
    if (!isSet(g->gammaCoeff)) {
        storeFormula(ui->gammaCoeffSlider->value(), ui->slopeAtZeroSlider->value());
        ui->gammaCoeffLineEdit->setText(coefficientText(g->gammaCoeff));
    }
    applyFormula(g->gammaCoeff, g->gammaSlope);
    writeKnots();
}

void GammaUI::onSlopeSliderReleased()
{
    UIGenerator *g = mGenerator;
    if (!g)
        return;
    // Same as for the coefficient: an unset slope is first replaced by the slider values.
    if (!isSet(g->gammaSlope)) {
        storeFormula(ui->gammaCoeffSlider->value(), ui->slopeAtZeroSlider->value());
        ui->slopeAtZeroLineEdit->setText(slopeText(g->gammaSlope));
    }
    applyFormula(g->gammaCoeff, g->gammaSlope);
    writeKnots();
}

void GammaUI::onCoeffEditFinished()
{
    if (!mGenerator)
        return;
    // The coefficient goes through GammaCurve's parser, while the slope is read as typed; the
    // parsed value is shown again with up to six significant digits, e.g. 2.2 stays "2.2".
    const double c = GammaCurve::coefficientFromText(ui->gammaCoeffLineEdit->text());
    const double s = ui->slopeAtZeroLineEdit->text().toDouble();
    storeFormula(c, s);
    ui->gammaCoeffLineEdit->setText(QString::number(c, 'g', 6));
    // The slider follows the parsed value, not the typed text.
    ui->gammaCoeffSlider->setValue(c, true);
    applyFormula(c, s);
    writeKnots();
}

void GammaUI::onSlopeEditFinished()
{
    if (!mGenerator)
        return;
    const double c = ui->gammaCoeffLineEdit->text().toDouble();
    // This mirrors onCoeffEditFinished, with the slope parsed and the coefficient read as typed.
    const double s = GammaCurve::slopeFromText(ui->slopeAtZeroLineEdit->text());
    storeFormula(c, s);
    ui->slopeAtZeroLineEdit->setText(QString::number(s, 'g', 6));
    ui->slopeAtZeroSlider->setValue(s, true);
    applyFormula(c, s);
    writeKnots();
}

// ---- control points ---------------------------------------------------------------------

void GammaUI::onControlPointCountMoved(int position)
{
    UIGenerator *g = mGenerator;
    if (!g)
        return;
    // count = position / scaleFactor, truncated by the cast, so 9.7 becomes 9.
    g->controlPointNumber = static_cast<int>(position / ui->curveControlPointNumberSlider->scaleFactor());
    ui->curveControlPointNumberLabel->setText(QString::number(g->controlPointNumber));
    // Fresh points at the new count's positions are placed on the generator's current curve;
    // without a series only the count and the label change.
    if (g->controlPointSeries)
        g->controlPointSeries->replace(GammaCurve::controlPointsOnCurve(
            GammaCurve::controlPointPositions(g->controlPointNumber), CurveEditors::curveOf(g)));
}

void GammaUI::onSetCurvePointClicked()
{
    UIGenerator *g = mGenerator;
    if (!g)
        return;
    qDebug().noquote() << "m_selectedPointIndex:" << g->selectedPointIndex;
    // With no selected point nothing happens; otherwise the typed point is sent through the
    // chart's own move signal into onControlPointMoved, which uses only its y.
    if (CurveEditors::selectedControlPoint(g) < 0)
        return;
    const QPointF typed(ui->curvePointXLineEdit->text().toDouble(), ui->curvePointYLineEdit->text().toDouble());
    emit ui->gammaCurveWidget->SignalScatterMove(typed);
}

bool GammaUI::dragSelectedPoint(double y)
{
    UIGenerator *g = mGenerator;
    if (!g)
        return false;
    const int index = CurveEditors::selectedControlPoint(g);
    if (index < 0)
        return false;
    // The read-out gets the point's own x, since a drag changes only the height.
    emit g->SignalDataChartUpdateMousePos(QPointF(g->controlPointSeries->at(index).x(), y));
    CurveEditors::moveSelectedPoint(g, y);
    // If resampling fails the point has already moved, but the curve is not redrawn and false
    // keeps the release from writing.
    if (!CurveEditors::resampleControlPoints(g, this))
        return false;
    CurveEditors::redrawCurve(g, false);
    return true;
}

void GammaUI::onControlPointMoved(const QPointF &point)
{
    // A live drag only redraws and writes nothing.
    dragSelectedPoint(point.y());
}

void GammaUI::onControlPointReleased(const QPointF &point)
{
    // The knots are written only when the final drag succeeded.
    if (dragSelectedPoint(point.y()))
        writeKnots();
}

void GammaUI::onMousePosUpdated(const QPointF &point)
{
    // Six significant digits are shown, e.g. 0.123456789 shows as "0.123457".
    ui->curvePointXLineEdit->setText(QString::number(point.x(), 'g', 6));
    ui->curvePointYLineEdit->setText(QString::number(point.y(), 'g', 6));
}
