#include "CurveEditors.h"

namespace CurveEditors {

void open(UIGenerator *, const QString &, const QString &, IQGroup *)
{
}

} // namespace CurveEditors
