/*
 * Drives one chart window. build reads the parameter and hands a copy of its values to the thread
 * pool, and the watcher brings the computed curve back in finishBuild. Only then are the drag
 * handlers connected. A drag moves the selected control point; a release resamples, redraws and
 * writes through CurveEditors, all on the generator's shared curve state.
 */
#include "ChartPage.h"

#include "CurveEditors.h"
#include "DataChartView.h"
#include "GammaCurve.h"
#include "Spline.h"
#include "UIGenerator.h"
#include "ui_ChartView.h"

#include <QDebug>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QtCharts/QChart>
#include <QtConcurrent>

ChartPage::ChartPage(UIGenerator *generator, const QString &widgetTag, const QString &label)
    : QWidget(nullptr), ui(new Ui::ChartView), mGenerator(generator), mTag(widgetTag), mLabel(label)
{
    ui->setupUi(this);
    mWatcher = new QFutureWatcher<Computed>(this);
    // The lambda has the page as its context, so finishBuild runs on the page's thread.
    connect(mWatcher, &QFutureWatcherBase::finished, this, [this] { finishBuild(mWatcher->result()); });
}

ChartPage::~ChartPage()
{
    // Disconnecting first keeps a computation that ends during the wait from calling finishBuild
    // on a half-destroyed page. The generator's pointers to this chart's series are then cleared.
    mWatcher->disconnect(this);
    mFuture.waitForFinished();
    CurveEditors::forgetSeriesOf(mGenerator, ui->chartWidget);
}

void ChartPage::forgetGenerator()
{
    mGenerator = nullptr;
}

DataChartView *ChartPage::chartView() const
{
    return ui->chartWidget;
}

bool ChartPage::isBuilding() const
{
    return mBuilding;
}

void ChartPage::build()
{
    UIGenerator *g = mGenerator;
    if (!g)
        return;
    // The curve is reset before the parameter is read, so even an early return leaves the identity
    // curve and the default point count.
    CurveEditors::setCurve(g, GammaCurve::identityCurve());
    g->controlPointNumber = GammaCurve::kDefaultControlPoints;
    DataChartView *view = ui->chartWidget;
    view->chart()->setTitle(mTag);
    qDebug().noquote() << mTag + QStringLiteral("#") + mLabel;

    const CurveEditors::CurveParameter p = CurveEditors::readParameter(g->model(), mTag);
    switch (p.status) {
    case CurveEditors::CurveParameter::Status::Missing:
        return;
    case CurveEditors::CurveParameter::Status::TooShort:
        CurveEditors::showWarning(this, p.error);
        return;
    case CurveEditors::CurveParameter::Status::NotNumber:
        connectHandlers();
        emit built();
        return;
    case CurveEditors::CurveParameter::Status::Ready:
        break;
    }

    view->axisX->setRange(0, GammaCurve::kCurveMaxX);
    view->axisY->setRange(p.rangeMin, p.rangeMax);
    QStringList knots;
    const std::vector<int> table = GammaCurve::curveKnotTable();
    for (size_t i = 0; i < table.size(); ++i)
        knots << QStringLiteral("(%1, %2)").arg(table[i]).arg(static_cast<qint64>(p.values[i]));
    qDebug().noquote() << "curve knots:" << knots.join(QLatin1Char(' '));

    // The pool task gets the values by copy and returns the curve; nothing else.
    const std::vector<double> values = p.values;
    mBuilding = true;
    mFuture = QtConcurrent::run(QThreadPool::globalInstance(), [values] { return compute(values); });
    mWatcher->setFuture(mFuture);
}

ChartPage::Computed ChartPage::compute(const std::vector<double> &values)
{
    Computed out;
    try {
        GammaCurve::curveFromKnotValues(values, &out.curve, &out.error);
    } catch (const SplineSpace::SplineFailure &failure) {
        out.curve.clear();
        out.error = QString::fromUtf8(failure.utf8());
    }
    return out;
}

void ChartPage::finishBuild(const Computed &computed)
{
    // Cleared first, so isBuilding is false even when the generator has gone or the curve failed.
    mBuilding = false;
    UIGenerator *g = mGenerator;
    if (!g)
        return;
    if (computed.curve.empty()) {
        CurveEditors::showWarning(this, computed.error);
        return;
    }
    CurveEditors::setCurve(g, computed.curve);
    // The spline is added with the generator's control-point count, in red at width 2.
    emit g->SignalDataChartAddSpline(ui->chartWidget, g->controlPointNumber, mLabel, QColor(Qt::red), 2, true);
    connectHandlers();
    emit built();
}

void ChartPage::connectHandlers()
{
    DataChartView *view = ui->chartWidget;
    connect(view, &DataChartView::SignalScatterMove, this, &ChartPage::onControlPointMoved);
    connect(view, &DataChartView::SignalScatterReleased, this, &ChartPage::onControlPointReleased);
}

// A drag only moves the point; the curve follows on release.
void ChartPage::onControlPointMoved(const QPointF &point)
{
    if (mGenerator)
        CurveEditors::moveSelectedPoint(mGenerator, point.y());
}

void ChartPage::onControlPointReleased(const QPointF &point)
{
    UIGenerator *g = mGenerator;
    if (!g || CurveEditors::selectedControlPoint(g) < 0)
        return;
    qDebug().noquote() << "end point:" << point;
    CurveEditors::moveSelectedPoint(g, point.y());
    // A failed resample has already shown its warning; nothing is redrawn or written.
    if (!CurveEditors::resampleControlPoints(g, this))
        return;
    // The curve as it is written: held to 0 .. 4095.
    CurveEditors::redrawCurve(g, true);
    CurveEditors::writeKnots(g, mTag, this);
}
