#include "TableEditors.h"

namespace TableEditors {

void open(UIGenerator *, const QString &, const QString &, IQGroup *)
{
}

} // namespace TableEditors
