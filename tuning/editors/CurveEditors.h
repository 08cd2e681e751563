#pragma once

#include <QString>

class IQGroup;
class UIGenerator;

// The gamma-curve editor and the chart page of curve parameters.
namespace CurveEditors {

// kind: "curve" (the gamma-curve editor) or "chart" (the chart page).
void open(UIGenerator *generator, const QString &kind, const QString &widgetTag, IQGroup *group);

} // namespace CurveEditors
