/*
 * Opens the curve editors and chart pages of a generator and gives them shared operations on the
 * generator's one curve state. That state is the curveX/curveY arrays, the spline, control-point
 * and line series, and the selected point index. A parameter is read into values and a status,
 * changed and redrawn through that state, then converted back into its element and sent. Every
 * opened window is tied to its generator and deleted with it.
 */
#include "CurveEditors.h"

#include "ChartPage.h"
#include "DataChartView.h"
#include "DialogProvider.h"
#include "GammaCurve.h"
#include "GammaUI.h"
#include "IQModel.h"
#include "Spline.h"
#include "UIGenerator.h"

#include <QDebug>
#include <QHash>
#include <QPair>
#include <QPointer>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QSplineSeries>

namespace CurveEditors {

namespace {

// The window goes with the generator whose curve state it edits. The generator is
// already half destroyed then: the window lets go of it first.
template <class Window> void tieToGenerator(UIGenerator *generator, Window *window)
{
    // Held through a QPointer, so a window closed and deleted earlier is skipped rather than
    // touched.
    QPointer<Window> guarded(window);
    QObject::connect(generator, &QObject::destroyed, [guarded] {
        if (!guarded)
            return;
        guarded->forgetGenerator();
        delete guarded.data();
    });
}

std::vector<double> toDoubles(const std::vector<unsigned int> &v)
{
    return std::vector<double>(v.begin(), v.end());
}

std::vector<double> toDoubles(const std::vector<int> &v)
{
    return std::vector<double>(v.begin(), v.end());
}

} // namespace

QWidget *open(UIGenerator *generator, const QString &kind, const QString &widgetTag, IQGroup *)
{
    if (!generator)
        return nullptr;
    // The label falls back to the tag when the parameter is missing or has no alias.
    const QString label = readParameter(generator->model(), widgetTag).label;
    if (kind == QLatin1String("curve")) {
        // One editor per curve member of a generator: a further request brings the open
        // one forward (they would all edit the generator's one curve state); a closed
        // editor is released.
        static QHash<QPair<const UIGenerator *, QString>, QPointer<GammaUI>> editors;
        // The key is the generator pointer plus the tag, so the same tag in two generators opens
        // two editors.
        const auto key = qMakePair(static_cast<const UIGenerator *>(generator), widgetTag);
        if (GammaUI *existing = editors.value(key)) {
            existing->show();
            existing->raise();
            existing->activateWindow();
            return existing;
        }
        // Entries whose editor has been deleted are pruned before the new one is added.
        for (auto it = editors.begin(); it != editors.end();)
            it = it.value() ? std::next(it) : editors.erase(it);
        auto *editor = new GammaUI(generator, widgetTag, label);
        editor->setAttribute(Qt::WA_DeleteOnClose);
        editors.insert(key, editor);
        tieToGenerator(generator, editor);
        editor->open();
        return editor;
    }
    if (kind == QLatin1String("chart")) {
        // Chart pages are not deduplicated: each request opens a new page, shown before build
        // starts its computation.
        auto *page = new ChartPage(generator, widgetTag, label);
        tieToGenerator(generator, page);
        page->show();
        page->build();
        return page;
    }
    return nullptr;
}

CurveParameter readParameter(IQModel *model, const QString &tag)
{
    CurveParameter p;
    p.label = tag;
    if (!model)
        return p;
    // The lock is held until return and covers every read of the element.
    IQLocker lock(&model->pathMap);
    IQElement *e = model->getElement(tag);
    // A missing element returns before any status is set, and the label stays the tag.
    if (!e)
        return p;
    if (!e->attr.alias().isEmpty())
        p.label = e->attr.alias();
    p.type = e->attr.type();
    p.rangeMin = e->attr.hasRange() ? e->attr.range(0) : 0.0f;
    p.rangeMax = e->attr.hasRange() ? e->attr.range(1) : float(GammaCurve::kCurveMaxValue);
    switch (e->kind()) {
    case IQElement::Kind::Unsigned:
        p.values = toDoubles(e->uintArray());
        break;
    case IQElement::Kind::Signed:
        p.values = toDoubles(e->intArray());
        break;
    case IQElement::Kind::Real:
        p.values = e->doubleArray();
        break;
    default:
        // Any element kind other than unsigned, signed or real gets NotNumber and no values.
        p.status = CurveParameter::Status::NotNumber;
        return p;
    }
    // Only a lower bound is checked: values beyond kKnotCount are kept.
    if (p.values.size() < static_cast<size_t>(GammaCurve::kKnotCount)) {
        p.status = CurveParameter::Status::TooShort;
        p.error = QStringLiteral("The curve %1 holds %2 values; a curve needs %3.")
                      .arg(tag)
                      .arg(p.values.size())
                      .arg(GammaCurve::kKnotCount);
        return p;
    }
    p.status = CurveParameter::Status::Ready;
    return p;
}

std::vector<double> curveOf(const UIGenerator *generator)
{
    // Copies exactly kCurvePoints y values; x is not included.
    return std::vector<double>(generator->curveY, generator->curveY + UIGenerator::kCurvePoints);
}

void setCurve(UIGenerator *generator, const std::vector<double> &curve)
{
    for (int i = 0; i < UIGenerator::kCurvePoints; ++i) {
        // x is always the index. y past the end of curve is 0, and entries of curve beyond
        // kCurvePoints are ignored.
        generator->curveX[i] = i;
        generator->curveY[i] = i < static_cast<int>(curve.size()) ? curve[static_cast<size_t>(i)] : 0.0;
    }
}

int selectedControlPoint(const UIGenerator *generator)
{
    const int index = generator->selectedPointIndex;
    const QtCharts::QScatterSeries *points = generator->controlPointSeries;
    // Returns -1 when there is no selection, no series, or an index the series no longer holds.
    if (index < 0 || !points || index >= points->count())
        return -1;
    return index;
}

bool moveSelectedPoint(UIGenerator *generator, double y, QPointF *moved)
{
    const int index = selectedControlPoint(generator);
    if (index < 0)
        return false;
    QtCharts::QScatterSeries *points = generator->controlPointSeries;
    // Only y changes; the point keeps its x.
    const QPointF to(points->at(index).x(), y);
    points->replace(index, to);
    if (moved)
        *moved = to;
    return true;
}

bool resampleControlPoints(UIGenerator *generator, QWidget *parent)
{
    if (!generator->controlPointSeries)
        return false;
    try {
        // If resampling throws, setCurve is never reached, so the curve state stays as it was.
        setCurve(generator, GammaCurve::resampleControlPoints(generator->controlPointSeries->pointsVector()));
    } catch (const SplineSpace::SplineFailure &failure) {
        qDebug().noquote() << "curve resample failed:" << QString::fromUtf8(failure.utf8());
        showWarning(parent, QString::fromUtf8(failure.utf8()));
        return false;
    }
    return true;
}

void redrawCurve(UIGenerator *generator, bool held)
{
    if (!generator->splineSeries)
        return;
    QVector<QPointF> points;
    points.reserve(UIGenerator::kCurvePoints);
    for (int i = 0; i < UIGenerator::kCurvePoints; ++i) {
        const double y = generator->curveY[i];
        // With held, each y passes through holdCurveValue for display only; curveY keeps the
        // unheld value.
        points.append(QPointF(generator->curveX[i], held ? GammaCurve::holdCurveValue(y) : y));
    }
    // One replace call swaps all the points at once.
    generator->splineSeries->replace(points);
}

void writeKnots(UIGenerator *generator, const QString &tag, QWidget *parent)
{
    IQModel *model = generator->model();
    if (!model)
        return;
    {
        // The lock ends before AutoWriteCellData, so the value is sent outside it.
        IQLocker lock(&model->pathMap);
        IQElement *e = model->getElement(tag);
        if (!e)
            return;
        GammaCurve::ElementValues values;
        QString error;
        // A conversion failure shows the message and writes nothing. On success the element
        // receives the array kind that knotStoreValues chose for the element's type.
        if (!GammaCurve::knotStoreValues(curveOf(generator), e->attr.type(), &values, &error)) {
            showWarning(parent, error);
            return;
        }
        switch (values.kind) {
        case GammaCurve::ElementValues::Kind::Unsigned:
            e->setUIntArray(values.uintValues);
            break;
        case GammaCurve::ElementValues::Kind::Signed:
            e->setIntArray(values.intValues);
            break;
        case GammaCurve::ElementValues::Kind::Real:
            e->setDoubleArray(values.doubleValues);
            break;
        }
    }
    generator->AutoWriteCellData(tag);
}

void forgetSeriesOf(UIGenerator *generator, DataChartView *view)
{
    if (!generator || !view)
        return;
    // Only pointers to this view's series are cleared, so the series of another open chart stay
    // with the generator.
    const QList<QtCharts::QAbstractSeries *> series = view->chart()->series();
    if (series.contains(generator->splineSeries))
        generator->splineSeries = nullptr;
    if (series.contains(generator->controlPointSeries))
        generator->controlPointSeries = nullptr;
    if (series.contains(generator->lineSeries))
        generator->lineSeries = nullptr;
}

void showWarning(QWidget *parent, const QString &text)
{
    DialogProvider::instance()->warning(parent, QStringLiteral("Warning"), text);
}

} // namespace CurveEditors
