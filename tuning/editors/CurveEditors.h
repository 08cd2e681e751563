#pragma once

#include <QPointF>
#include <QString>

#include <vector>

class DataChartView;
class IQGroup;
class IQModel;
class QWidget;
class UIGenerator;

// The gamma-curve editor and the chart page of curve parameters, and the steps on the
// generator's curve state that both share.
//
// Threads: everything here runs on the GUI thread. The generator's curve state
// (curveX, curveY, controlPointNumber, the series pointers, the selection) is one per
// generator and shared by all its editors and chart pages; the one used last wins.
namespace CurveEditors {

// kind: "curve" (the gamma-curve editor) or "chart" (the chart page). Opens a new
// top-level window for the curve parameter under widgetTag and returns it (null for
// another kind). The window is not deleted on close, only hidden; it goes with the
// generator.
QWidget *open(UIGenerator *generator, const QString &kind, const QString &widgetTag, IQGroup *group);

// A curve parameter as the editors read it.
struct CurveParameter
{
    enum class Status {
        Missing,    // nothing registered under the tag
        NotNumber,  // a type other than u8 .. f64
        TooShort,   // fewer than 45 values; error says so
        Ready,
    };
    Status status = Status::Missing;
    QString type;
    QString label;               // the alias, or the tag when it has none
    float rangeMin = 0.0f;       // the attribute range; 0 .. 4095 when it gives none
    float rangeMax = 0.0f;
    std::vector<double> values;  // the element's array as doubles (number types)
    QString error;
};
CurveParameter readParameter(IQModel *model, const QString &tag);

// The generator's dense curve, and setting it: curveX = 0 .. 4096, curveY = curve.
std::vector<double> curveOf(const UIGenerator *generator);
void setCurve(UIGenerator *generator, const std::vector<double> &curve);

// The selected control point's index in the generator's control-point series, or -1
// when none is selected or the index is past the end of the series.
int selectedControlPoint(const UIGenerator *generator);
// Moves the selected control point to height y, keeping its x. False, with nothing
// changed, without a selection; *moved is the point's new position.
bool moveSelectedPoint(UIGenerator *generator, double y, QPointF *moved = nullptr);
// Sets the generator's curve to the natural spline through its control points. A spline
// failure is shown as a message over parent and leaves the curve as it was: false.
bool resampleControlPoints(UIGenerator *generator, QWidget *parent);
// Refills the generator's curve series from curveY, held to 0 .. 4095 or as it is.
void redrawCurve(UIGenerator *generator, bool held);
// The knot write: the curve's 45 values at the knot table stored in the parameter under
// tag in its own type, then sent with "Auto Write" on. Nothing is written for a missing
// parameter; a type that cannot take a curve is refused with a message.
void writeKnots(UIGenerator *generator, const QString &tag, QWidget *parent);

// Drops the generator's series pointers that point into view's chart, before the chart
// and its series go.
void forgetSeriesOf(UIGenerator *generator, DataChartView *view);

// Shows a refusal of a curve editor.
void showWarning(QWidget *parent, const QString &text);

} // namespace CurveEditors
