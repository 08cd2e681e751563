/*
 * Connects a generator's editorRequested signal to the editor openers by kind text: a kind
 * starting with "table" or "arrayTable" goes to TableEditors::open, exactly "curve" or "chart" to
 * CurveEditors::open, and any other kind opens nothing.
 */
#include "EditorLauncher.h"

#include "CurveEditors.h"
#include "TableEditors.h"
#include "UIGenerator.h"

namespace EditorLauncher {

void attach(UIGenerator *generator)
{
    // The generator is both sender and context, so the connection goes with it.
    QObject::connect(generator, &UIGenerator::editorRequested, generator,
                     [generator](const QString &kind, const QString &tag, IQGroup *group) {
                         if (kind.startsWith(QLatin1String("table")) || kind.startsWith(QLatin1String("arrayTable")))
                             TableEditors::open(generator, kind, tag, group);
                         else if (kind == QLatin1String("curve") || kind == QLatin1String("chart"))
                             CurveEditors::open(generator, kind, tag, group);
                     },
                     Qt::UniqueConnection);
}

} // namespace EditorLauncher
