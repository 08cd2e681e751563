/*
 * Lays out up to eight images in a grid of cells and drives them together. Each press, drag,
 * release and Ctrl+wheel on the viewer goes to every cell, so all images pan and zoom in step, and
 * the mouse signals report the drag to the parent viewer. CompareLayout decides how many cells
 * each of the two fixed row layouts gets. buildGrid fills those cells from shared image objects,
 * and clearGrid empties them before each rebuild and on destruction. CompareBudget works apart
 * from the widget: from each picture's peak and held bytes it decides which pictures open and in
 * which load groups.
 */
#include "CompareViewer.h"

#include "compareViewItem.h"
#include "imageObject.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

CompareLayout CompareLayout::forCount(int n)
{
    CompareLayout layout;
    if (n <= 0 || n > kMaxImages)
        return layout;
    // Up to three images share one row. More are split into two rows of (n + 1) / 2 cells, so 5
    // images get 3 + 3 cells with the last one empty, and 8 get 4 + 4.
    if (n <= 3)
        layout.columns = {n};
    else
        layout.columns = {(n + 1) / 2, (n + 1) / 2};
    // Names run row-major, e.g. "0-0", "0-1", "1-0", "1-1" for four images.
    for (int r = 0; r < layout.columns.size(); ++r)
        for (int c = 0; c < layout.columns[r]; ++c)
            layout.names << QString::asprintf("%d-%d", r, c);
    return layout;
}

QVector<bool> CompareBudget::admit(const QVector<PictureLoadCost> &costs, int64_t budget)
{
    QVector<bool> admitted(costs.size(), false);
    int64_t held = 0;
    // Admission is greedy in selection order and counts only what earlier admitted pictures keep,
    // not their peaks. Example: with budget 1000 and (peak, held) costs (600, 400), (700, 300),
    // (500, 200), the first and third open, because 600 ≤ 1000, 700 > 600 and 500 ≤ 600.
    for (int i = 0; i < costs.size(); ++i)
        if (costs[i].peak <= budget - held) {
            admitted[i] = true;
            held += std::max<int64_t>(0, costs[i].held);
        }
    return admitted;
}

QVector<QVector<int>> CompareBudget::groups(const QVector<PictureLoadCost> &costs, const QVector<bool> &admitted,
                                            int64_t budget)
{
    QVector<QVector<int>> out;
    QVector<int> group;
    int64_t held = 0;      // by the groups already loaded
    int64_t groupPeak = 0; // the group's peaks together
    int64_t groupHeld = 0;
    // A group closes once the next peak no longer fits beside the earlier groups' held bytes plus
    // the current group's peaks; the closed group's held bytes then join held. Continuing the
    // admit example, group [0] has peak 600, so picture 2 (500 > 1000 − 0 − 600) starts a second
    // group and the result is [[0], [2]].
    for (int i = 0; i < costs.size() && i < admitted.size(); ++i) {
        if (!admitted[i])
            continue;
        // Negative costs count as zero.
        const int64_t peak = std::max<int64_t>(0, costs[i].peak);
        // A picture that was admitted always fits alone beside the groups before it.
        if (!group.isEmpty() && peak > budget - held - groupPeak) {
            out << group;
            group.clear();
            held += groupHeld;
            groupPeak = groupHeld = 0;
        }
        group << i;
        groupPeak += peak;
        groupHeld += std::max<int64_t>(0, costs[i].held);
    }
    if (!group.isEmpty())
        out << group;
    return out;
}

// The viewer becomes the parent only when it is a widget; otherwise qobject_cast yields null and
// the grid has no parent.
CompareViewer::CompareViewer(QObject *viewer)
    : QWidget(qobject_cast<QWidget *>(viewer))
{
    setMouseTracking(true);
    if (viewer) {
        // Each signal is connected only when the viewer's meta-object has the slot under its
        // normalized signature, so a viewer without a slot simply gets no connection.
        auto hook = [&](const char *signal, const char *slot, const char *slotName) {
            if (viewer->metaObject()->indexOfSlot(slotName) >= 0)
                connect(this, signal, viewer, slot);
        };
        hook(SIGNAL(doubleClicked()), SLOT(compareViewerDoubleClicked()), "compareViewerDoubleClicked()");
        hook(SIGNAL(mouseMoving(QPoint, bool)), SLOT(compareViewerMouseMove(QPoint, bool)),
             "compareViewerMouseMove(QPoint,bool)");
        hook(SIGNAL(mouseMovingXY(int, int)), SLOT(compareViewerMouseMoveXY(int, int)),
             "compareViewerMouseMoveXY(int,int)");
        hook(SIGNAL(mouseMovingDeltaXY(int, int)), SLOT(compareViewerMouseMoveDeltaXY(int, int)),
             "compareViewerMouseMoveDeltaXY(int,int)");
    }
    auto *column = new QVBoxLayout(this);
    // Both row layouts exist from the start and are reused by every build, since forCount never
    // asks for more than two rows.
    for (int r = 0; r < 2; ++r) {
        auto *row = new QHBoxLayout;
        column->addLayout(row);
        mRows.append(row);
    }
}

CompareViewer::~CompareViewer()
{
    clearGrid();
}

void CompareViewer::clearGrid()
{
    // Each widget is detached and deleted together with its layout item, which leaves both row
    // layouts empty for the next build.
    for (QHBoxLayout *row : mRows)
        while (QLayoutItem *entry = row->takeAt(0)) {
            if (QWidget *w = entry->widget()) {
                w->setParent(nullptr);
                delete w;
            }
            delete entry;
        }
    mCells.clear();
}

bool CompareViewer::buildGrid(const QVector<imageObject *> &images)
{
    QVector<std::shared_ptr<imageObject>> shared;
    // Each raw pointer gets its own shared_ptr, so from here on either the cells or these wrappers
    // delete the objects. The caller must not delete them or pass the same object twice.
    for (imageObject *image : images)
        shared.append(std::shared_ptr<imageObject>(image));
    return buildGrid(shared);
}

bool CompareViewer::buildGrid(const QVector<std::shared_ptr<imageObject>> &images)
{
    clearGrid();
    const int n = images.size();
    const CompareLayout layout = CompareLayout::forCount(n);
    if (layout.columns.isEmpty())
        return false; // the shared pointers release the objects
    // Cells past the last image get a null object and show empty.
    int i = 0, cell = 0;
    for (int r = 0; r < layout.columns.size(); ++r)
        for (int c = 0; c < layout.columns[r]; ++c, ++cell) {
            auto *item = new compareViewItem(i < n ? images[i] : nullptr, layout.names[cell]);
            ++i;
            mRows[r]->addWidget(item, 0);
            mCells.append(item);
        }
    return true;
}

bool CompareViewer::loadAll()
{
    // The result is always true.
    for (compareViewItem *cell : mCells)
        cell->loadImage();
    return true;
}

void CompareViewer::mousePressEvent(QMouseEvent *event)
{
    mPressed = true;
    mPressPoint = mLastPoint = event->globalPos();
    // The drag totals restart from zero at each press.
    mTotalDx = mTotalDy = 0;
    for (compareViewItem *cell : mCells)
        cell->pressAt(mPressPoint.x(), mPressPoint.y());
    QWidget::mousePressEvent(event);
}

void CompareViewer::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint point = event->globalPos();
    // Moves are reported even with no button held, and the press flag tells the viewer which case
    // it is.
    emit mouseMoving(point, mPressed);
    if (mPressed) {
        // mouseMovingXY carries the offset from the press point, while the cells pan by the step
        // since the previous move.
        emit mouseMovingXY(point.x() - mPressPoint.x(), point.y() - mPressPoint.y());
        const int dx = point.x() - mLastPoint.x();
        const int dy = point.y() - mLastPoint.y();
        for (compareViewItem *cell : mCells)
            cell->panBy(dx, dy);
        mTotalDx += dx;
        mTotalDy += dy;
        emit mouseMovingDeltaXY(mTotalDx, mTotalDy);
        mLastPoint = point;
    }
    QWidget::mouseMoveEvent(event);
}

void CompareViewer::mouseReleaseEvent(QMouseEvent *event)
{
    mPressed = false;
    for (compareViewItem *cell : mCells)
        cell->releaseAt(event->globalPos().x(), event->globalPos().y());
    QWidget::mouseReleaseEvent(event);
}

void CompareViewer::mouseDoubleClickEvent(QMouseEvent *)
{
    emit doubleClicked();
}

void CompareViewer::wheelEvent(QWheelEvent *event)
{
    // Without Ctrl the wheel does nothing here, yet the event is still accepted, so it does not
    // reach the parent.
    if (event->modifiers() & Qt::ControlModifier) {
        for (compareViewItem *cell : mCells) {
            if (!cell)
                continue;
            if (event->angleDelta().y() > 0)
                cell->zoomIn(kWheelSteps);
            else
                cell->zoomOut(kWheelSteps);
        }
    }
    event->accept();
}

int64_t CompareViewer::heldBytes() const
{
    int64_t bytes = 0;
    // Null cells are skipped in the sum.
    for (const compareViewItem *cell : mCells)
        if (cell)
            bytes += cell->heldBytes();
    return bytes;
}

void CompareViewer::releasePictures()
{
    // qAsConst keeps the loop from detaching the shared vector.
    for (compareViewItem *cell : qAsConst(mCells))
        if (cell)
            cell->releasePicture();
}
