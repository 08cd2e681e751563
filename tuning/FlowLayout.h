#pragma once

#include <QLayout>
#include <QList>
#include <QStyle>

// Masonry layout of a page of cells. The first row decides the number of columns;
// every later cell goes directly under the previous cell of its column, so short
// cells leave no gaps. x always advances in flow order; only y comes from the
// column heights.
class FlowLayout : public QLayout
{
public:
    // A negative spacing is taken from the parent (see doLayout); margin -1 leaves
    // the contents margins to QLayout.
    explicit FlowLayout(QWidget *parent = nullptr, int margin = -1, int hSpacing = -1,
                        int vSpacing = -1);
    ~FlowLayout() override;

    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override;

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override;
    void setGeometry(const QRect &rect) override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

    // Appends the widget (making the parent widget its parent) and moves its item to
    // position index. An index outside 0..count()-1 leaves it at the end.
    void insertWidget(int index, QWidget *widget);

    // Gaps actually used between cells (negative settings resolved through the parent;
    // -1 when nothing decides, in which case each item's style decides).
    int horizontalSpacing() const;
    int verticalSpacing() const;

    // Places the items in rect (unless testOnly) and returns the height of the
    // tallest column, including the vertical gap below its last item.
    int doLayout(const QRect &rect, bool testOnly) const;

private:
    int parentSpacing(QStyle::PixelMetric metric) const;
    static int itemSpacing(QLayoutItem *item, Qt::Orientation orientation);

    QList<QLayoutItem *> m_items;
    int m_hSpacing;
    int m_vSpacing;
};
