#pragma once

#include "jpgParse.h"

#include <QPoint>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <cstdint>
#include <memory>

class QHBoxLayout;
class compareViewItem;
class imageObject;

// How n images are laid out: cells per row (0, 1 or 2 rows) and the cell names
// "row-column"; the cells past the last image stay empty. No rows for n ≤ 0 or n > 8.
struct CompareLayout
{
    static constexpr int kMaxImages = 8;
    QVector<int> columns; // cells in each row
    QStringList names;    // row-major
    static CompareLayout forCount(int n);
};

// What the pictures of one compare may hold together, counting every copy at its peak.
// In selection order, each picture opens when its peak fits beside what the ones before
// it hold once loaded; those that open are then loaded in groups, one group after the
// other, each group's peaks fitting together beside what the groups before it hold.
struct CompareBudget
{
    static constexpr int64_t kBytes = int64_t(1) << 30;
    // For costs in selection order (zero for files that are not decoded pictures): true
    // for those that open.
    static QVector<bool> admit(const QVector<PictureLoadCost> &costs, int64_t budget);
    // The indices of the admitted ones, in order, in the groups they are loaded in.
    static QVector<QVector<int>> groups(const QVector<PictureLoadCost> &costs, const QVector<bool> &admitted,
                                        int64_t budget);
};

// Up to eight images side by side, panned and zoomed together.
class CompareViewer : public QWidget
{
    Q_OBJECT

public:
    // Wheel steps per Ctrl+wheel notch (exponent 5 / 50 per notch).
    static constexpr int kWheelSteps = 5;

    // `viewer` gets the grid's signals by signature when it has the slots; it is also the parent.
    explicit CompareViewer(QObject *viewer);
    ~CompareViewer() override;

    void clearGrid();
    // Lays out the images (the cells take them over). More than eight: nothing is
    // built, the objects are released and the result is false.
    bool buildGrid(const QVector<imageObject *> &images);
    bool buildGrid(const QVector<std::shared_ptr<imageObject>> &images);
    bool loadAll();
    // Bytes the cells hold for their images (compareViewItem::heldBytes).
    int64_t heldBytes() const;
    // Every cell lets go of its image and shows a still of it (compareViewItem::releasePicture).
    void releasePictures();
    const QVector<compareViewItem *> &cells() const { return mCells; }

signals:
    void doubleClicked();
    void mouseMoving(QPoint point0, bool press);
    void mouseMovingXY(int x, int y);
    void mouseMovingDeltaXY(int x, int y);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    bool mPressed = false;
    QPoint mPressPoint;
    QPoint mLastPoint;
    int mTotalDx = 0;
    int mTotalDy = 0;
    QVector<compareViewItem *> mCells;
    QVector<QHBoxLayout *> mRows;
};
