/*
 * Lays out page cells like masonry. doLayout walks the items in order, counts columns on the first
 * row, and puts each later item under the last item of column k modulo the column count, keeping
 * each column's bottom in a fixed array. setGeometry runs it to place the items, and
 * heightForWidth runs it with testOnly to only measure. Gaps come from the constructor, else the
 * parent widget's style or the parent layout, else each item's style. Items still held are deleted
 * when the layout is destroyed.
 */
#include "FlowLayout.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>

namespace {

// Number of column heights kept by doLayout; a wider first row stops adding columns.
constexpr int kMaxColumns = 10;

} // namespace

FlowLayout::FlowLayout(QWidget *parent, int margin, int hSpacing, int vSpacing)
    : QLayout(parent), m_hSpacing(hSpacing), m_vSpacing(vSpacing)
{
    setContentsMargins(margin, margin, margin, margin);
}

FlowLayout::~FlowLayout()
{
    // Items removed earlier with takeAt are not in m_items, so they are not deleted here.
    while (!m_items.isEmpty())
        delete m_items.takeFirst();
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.at(index);
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

int FlowLayout::count() const
{
    return m_items.size();
}

void FlowLayout::insertWidget(int index, QWidget *widget)
{
    addWidget(widget);
    const int last = m_items.size() - 1;
    // addWidget appended the item at position last. Moving only when index < last leaves an index
    // equal to last, or out of range, at the end. Example: with 3 items, insertWidget(1, w)
    // appends at 3 and then moves the item to 1.
    if (index >= 0 && index < last)
        m_items.move(last, index);
}

QSize FlowLayout::sizeHint() const
{
    // The hint is not a full arrangement, only the widest and tallest single item plus the
    // margins.
    return minimumSize();
}

QSize FlowLayout::minimumSize() const
{
    // Starting at (-1, -1) lets the first expandedTo take the item's size. With no items the
    // result is (-1, -1) plus the margins.
    QSize size(-1, -1);
    for (const QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    size += QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
    return size;
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return {};
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, false);
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    // A zero-height rectangle is enough, because wrapping only looks at area.right() and the
    // height returned comes from the column bottoms.
    return doLayout(QRect(0, 0, width, 0), true);
}

int FlowLayout::horizontalSpacing() const
{
    return m_hSpacing >= 0 ? m_hSpacing : parentSpacing(QStyle::PM_LayoutHorizontalSpacing);
}

int FlowLayout::verticalSpacing() const
{
    return m_vSpacing >= 0 ? m_vSpacing : parentSpacing(QStyle::PM_LayoutVerticalSpacing);
}

int FlowLayout::parentSpacing(QStyle::PixelMetric metric) const
{
    QObject *owner = parent();
    if (!owner)
        return -1;
    if (owner->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(owner);
        return widget->style()->pixelMetric(metric, nullptr, widget);
    }
    // Any parent that is not a widget is cast to QLayout and its spacing is used.
    return static_cast<QLayout *>(owner)->spacing();
}

int FlowLayout::itemSpacing(QLayoutItem *item, Qt::Orientation orientation)
{
    const QWidget *widget = item->widget();
    const QStyle *style = widget ? widget->style() : QApplication::style();
    // The style is asked for the gap between two push buttons, whatever the item actually holds.
    return style->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, orientation);
}

int FlowLayout::doLayout(const QRect &rect, bool testOnly) const
{
    const QMargins margins = contentsMargins();
    const QRect area = rect.adjusted(margins.left(), margins.top(), -margins.right(),
                                     -margins.bottom());

    int x = area.x();
    int y = area.y();
    int k = 0;
    int columns = 0;
    int wraps = 0;
    // Bottom of each column, including the vertical gap under its last item. Columns that are
    // never used stay at 0.
    double heights[kMaxColumns] = {};

    const int hSetting = horizontalSpacing();
    const int vSetting = verticalSpacing();

    for (QLayoutItem *item : m_items) {
        const int hGap = hSetting != -1 ? hSetting : itemSpacing(item, Qt::Horizontal);
        const int vGap = vSetting != -1 ? vSetting : itemSpacing(item, Qt::Vertical);

        const QSize hint = item->sizeHint();
        const int w = hint.width();
        const int h = hint.height();
        int nextX = x + w + hGap;

        // The item would pass the right edge, so it wraps. While no column exists yet (the first
        // item is wider than the area), it stays at the current x and y and joins no column.
        if (nextX - hGap > area.right()) {
            if (columns > 0) {
                ++wraps;
                // The column comes from the flow position. With 3 columns, the item at k = 4 goes
                // to column 1 under that column's last item, while x restarts at the left.
                const int column = k % columns;
                x = area.x();
                y = static_cast<int>(heights[column]);
                nextX = x + w + hGap;
                heights[column] = h + vGap + y;
            }
        } else {
            // Columns grow only until the first wrap, up to kMaxColumns. With 10 columns and no
            // wrap yet, the 11th item fits and reuses column 0 through k % 10.
            if (wraps == 0 && columns < kMaxColumns)
                ++columns;
            const int column = k % columns;
            y = static_cast<int>(heights[column]);
            heights[column] = h + vGap + y;
        }

        if (!testOnly)
            item->setGeometry(QRect(QPoint(x, y), QSize(w, h)));

        x = nextX;
        ++k;
    }

    // This is 0 when no item joined a column.
    return static_cast<int>(*std::max_element(heights, heights + kMaxColumns));
}
