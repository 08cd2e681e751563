/*
 * The shared base of the table editors: a parentless window that frees itself on close and
 * announces closing with windowClose(). It also carries helpers that reach the generator's model
 * and host. The generator is held through a QPointer, so these helpers do nothing once it is gone.
 */
#include "TableEditorWindow.h"

#include "DialogProvider.h"
#include "IQModel.h"
#include "TuningHost.h"
#include "UIGenerator.h"

#include "cJSON.h"

#include <QCloseEvent>

TableEditorWindow::TableEditorWindow(UIGenerator *generator, const QString &tag)
    : QWidget(nullptr), mGenerator(generator), mTag(tag)
{
    // An open table window does not keep the application running, and closing it deletes it.
    setAttribute(Qt::WA_QuitOnClose, false);
    setAttribute(Qt::WA_DeleteOnClose);
}

void TableEditorWindow::bringToFront()
{
    show();
    raise();
    activateWindow();
}

void TableEditorWindow::closeEvent(QCloseEvent *event)
{
    // Emitted before the base handling, while the window is still whole.
    emit windowClose();
    QWidget::closeEvent(event);
}

IQModel *TableEditorWindow::model() const
{
    return mGenerator ? mGenerator->model() : nullptr;
}

void TableEditorWindow::keepBaselineLevel(const QString &path)
{
    IQModel *m = model();
    TuningHost *host = mGenerator ? mGenerator->host() : nullptr;
    if (!m || !host)
        return;
    cJSON *patch = nullptr;
    if (UIGenerator::isSystemPath(path)) {
        if (cJSON *baseline = host->documentBaselineDoc())
            patch = m->syncCopyFrom(path, m->document, baseline);
    } else if (cJSON *baseline = host->sceneBaselineDoc()) {
        patch = m->syncCopy(path, baseline);
    }
    // Any patch returned by the copy is discarded; cJSON_Delete accepts null when no baseline
    // existed.
    cJSON_Delete(patch);
}

void TableEditorWindow::autoWrite(const QString &path)
{
    if (mGenerator)
        mGenerator->AutoWriteCellData(path);
}

void TableEditorWindow::warn(const QString &text)
{
    DialogProvider::instance()->warning(nullptr, QStringLiteral("Warning"), text);
}
