#pragma once

// What the chart tests share: the entries a chart's legend shows, what a chart draws
// outside itself, and a watch that tells whether a chart has come to rest.

#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsItem>
#include <QGraphicsItemGroup>
#include <QGraphicsTextItem>
#include <QObject>
#include <QRectF>
#include <QStringList>
#include <QWidget>
#include <QtCharts/QChart>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>

namespace chartchecks {

// The names of the legend entries a chart shows, in order; an entry without a name
// reads "".
inline QStringList shownLegendEntries(QtCharts::QChart *chart)
{
    QStringList names;
    if (!chart->legend()->isVisible())
        return names;
    for (QtCharts::QLegendMarker *marker : chart->legend()->markers())
        if (marker->isVisible())
            names << marker->label();
    return names;
}

// The visible items below root (texts by their text, others by their place) that reach
// outside the chart's own rectangle.
inline QStringList drawnOutside(const QtCharts::QChart *chart, const QGraphicsItem *root)
{
    const QRectF bounds = chart->sceneBoundingRect().adjusted(-0.5, -0.5, 0.5, 0.5);
    QStringList outside;
    QList<QGraphicsItem *> items = root->childItems();
    while (!items.isEmpty()) {
        const QGraphicsItem *item = items.takeFirst();
        if (!item->isVisible())
            continue;
        items += item->childItems();
        // A group draws nothing of its own; its rectangle also spans its hidden members.
        if (item->type() == QGraphicsItemGroup::Type)
            continue;
        const QRectF r = item->sceneBoundingRect();
        if (r.isEmpty() || bounds.contains(r))
            continue;
        if (const auto *text = qgraphicsitem_cast<const QGraphicsTextItem *>(item))
            outside << text->toPlainText();
        else
            outside << QStringLiteral("item at %1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
    return outside;
}

// Counts how often a chart's plot area changes and its view paints. A chart that never
// comes to rest keeps the event loop busy without end: past kMaxChanges the watch pins
// the chart's size and cuts the chart's own reaction to its plot area, so that a test
// can report the fault instead of hanging.
class RestWatch : public QObject
{
public:
    static constexpr int kMaxChanges = 50; // far more than a chart needs to settle

    void watch(QtCharts::QChart *chart, QWidget *viewport)
    {
        connect(chart, &QtCharts::QChart::plotAreaChanged, this, [this, chart] {
            if (++changes > kMaxChanges && !pinned) {
                pinned = true;
                chart->setMinimumSize(chart->size());
                chart->setMaximumSize(chart->size());
                QObject::disconnect(chart, SIGNAL(plotAreaChanged(QRectF)), chart, nullptr);
            }
        });
        viewport->installEventFilter(this);
    }
    int activity() const { return changes + paints; }

    int changes = 0;
    int paints = 0;
    bool pinned = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace chartchecks
