// One drag step of a curve editor as the user feels it: the natural spline through the
// 45 curve knots resampled into the 4097 dense points, and the curve series refilled
// with them in one replace, for the spline series the editors draw and for a plain line
// series. The reference, measured in the same run, is the bare replace of 4097 points in
// a line series. The series sit in a chart of a shown chart view, as in the editors.
#include "BenchWindow.h"
#include "DataChartView.h"
#include "GammaCurve.h"

#include <QVector>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QSplineSeries>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

// A chart view holding one series of the given kind with 4097 points, attached to the
// view's axes.
template <class Series> struct Chart
{
    Chart()
    {
        view.resize(1000, 680);
        view.axisX->setRange(0, GammaCurve::kCurveMaxX);
        view.axisY->setRange(0, GammaCurve::kCurveMaxValue);
        series = new Series();
        series->replace(points(GammaCurve::identityCurve()));
        view.chart()->addSeries(series);
        series->attachAxis(view.axisX);
        series->attachAxis(view.axisY);
        view.show();
        QCoreApplication::processEvents();
    }
    static QVector<QPointF> points(const std::vector<double> &curve)
    {
        QVector<QPointF> out;
        out.reserve(int(curve.size()));
        for (size_t i = 0; i < curve.size(); ++i)
            out.append(QPointF(double(i), curve[i]));
        return out;
    }

    DataChartView view;
    Series *series = nullptr;
};

// The 45 knots of a gamma 2.2 curve as control points; a drag moves one of them.
QVector<QPointF> knots()
{
    QVector<QPointF> out;
    for (int x : GammaCurve::curveKnotTable())
        out.append(QPointF(x, std::pow(x / 4096.0, 1 / 2.2) * 4095));
    return out;
}

template <class Series> void dragStep(benchmark::State &state)
{
    Chart<Series> chart;
    QVector<QPointF> controlPoints = knots();
    int step = 0;
    for (auto _ : state) {
        controlPoints[8].setY(240.0 + (++step & 63));
        const std::vector<double> curve = GammaCurve::resampleControlPoints(controlPoints);
        chart.series->replace(Chart<Series>::points(curve));
    }
    state.SetItemsProcessed(state.iterations() * GammaCurve::kCurveSamples);
}

void BM_DragStepSplineSeries(benchmark::State &state)
{
    dragStep<QtCharts::QSplineSeries>(state);
}
BENCHMARK(BM_DragStepSplineSeries)->Unit(benchmark::kMicrosecond);

void BM_DragStepLineSeries(benchmark::State &state)
{
    dragStep<QtCharts::QLineSeries>(state);
}
BENCHMARK(BM_DragStepLineSeries)->Unit(benchmark::kMicrosecond);

// Reference: 4097 points put into a line series, nothing computed. Two prepared gamma
// curves alternate so that every replace changes the series as a drag does.
void BM_ReplaceLineSeries(benchmark::State &state)
{
    Chart<QtCharts::QLineSeries> chart;
    const QVector<QPointF> a = Chart<QtCharts::QLineSeries>::points(GammaCurve::gammaCurve(2.2, 0.0));
    const QVector<QPointF> b = Chart<QtCharts::QLineSeries>::points(GammaCurve::gammaCurve(2.3, 0.0));
    int step = 0;
    for (auto _ : state)
        chart.series->replace((++step & 1) ? a : b);
    state.SetItemsProcessed(state.iterations() * GammaCurve::kCurveSamples);
}
BENCHMARK(BM_ReplaceLineSeries)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    return runWindowBenchmarks(argc, argv);
}
