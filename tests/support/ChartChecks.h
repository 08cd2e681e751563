#pragma once

// What the chart tests share: the entries a chart's legend shows, what a chart draws
// outside itself, the checks of a chart's texts, and a watch with the helpers that tell
// whether a chart has come to rest.

#include "LayoutChecks.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGraphicsItem>
#include <QGraphicsItemGroup>
#include <QGraphicsTextItem>
#include <QObject>
#include <QRectF>
#include <QStringList>
#include <QWidget>
#include <QtCharts/QChart>
#include <QtTest/QTest>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>

#include <functional>
#include <initializer_list>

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

// What is wrong with the texts of a chart that shows the given lights: a text drawn cut
// ("..."), a legend that lists nothing or not the leading lights in order, an entry whose
// name is not drawn whole, and anything of the legend drawn outside the chart. Empty when
// all is well.
inline QStringList textProblems(QtCharts::QChart *chart, const QStringList &lights)
{
    QStringList problems;
    const QStringList texts = layoutchecks::sceneTexts(chart->scene());
    for (const QString &text : texts)
        if (text.contains(QLatin1String("...")) || text.contains(QChar(0x2026)))
            problems << QStringLiteral("cut text \"%1\"").arg(text);
    const QStringList shown = shownLegendEntries(chart);
    if (shown.isEmpty())
        problems << QStringLiteral("the legend lists nothing");
    else if (shown != lights.mid(0, shown.size()))
        problems << QStringLiteral("the legend lists %1, not the leading of %2")
                        .arg(shown.join(QLatin1Char(',')), lights.join(QLatin1Char(',')));
    for (const QString &name : shown)
        if (!texts.contains(name))
            problems << QStringLiteral("the entry \"%1\" is not drawn whole").arg(name);
    const QStringList outside = drawnOutside(chart, chart->legend());
    if (!outside.isEmpty())
        problems << QStringLiteral("drawn outside: ") + outside.join(QLatin1Char('|'));
    return problems;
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

using Watches = std::initializer_list<const RestWatch *>;

inline int activityOf(Watches watches)
{
    int sum = 0;
    for (const RestWatch *w : watches)
        sum += w->activity();
    return sum;
}

inline bool anyPinned(Watches watches)
{
    for (const RestWatch *w : watches)
        if (w->pinned)
            return true;
    return false;
}

// Processes the events that are due, round after round, until kQuietRounds rounds in a
// row neither change a watched chart's plot area nor paint its view. Each round delivers
// every posted event (those that the round itself posts included), so the count of
// rounds, not the time they take, decides. False when the charts were still busy after
// maxRounds rounds, or a watch had to pin its chart.
inline bool drainToRest(Watches watches, int maxRounds = 1000)
{
    constexpr int kQuietRounds = 3;
    int quiet = 0;
    for (int round = 0; round < maxRounds && !anyPinned(watches); ++round) {
        const int before = activityOf(watches);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        quiet = activityOf(watches) == before ? quiet + 1 : 0;
        if (quiet >= kQuietRounds)
            return !anyPinned(watches);
    }
    return false;
}

// Runs change (a resize of the window that holds the watched charts) and waits until the
// layout that it asks for has run, which moves every watched chart's plot area, then
// drains the events to rest. The wait is for that event, up to timeoutMs (a guard
// against a hang); false when a chart's plot area did not move or the charts did not
// come to rest.
inline bool comeToRest(Watches watches, const std::function<void()> &change, int timeoutMs = 60000)
{
    QList<int> before;
    for (const RestWatch *w : watches)
        before << w->changes;
    change();
    const bool moved = QTest::qWaitFor(
        [&] {
            int i = 0;
            for (const RestWatch *w : watches)
                if (w->changes == before[i++])
                    return false;
            return true;
        },
        timeoutMs);
    return moved && drainToRest(watches);
}

} // namespace chartchecks
