#include "LogFollower.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

LogFollower *LogFollower::install(QAbstractScrollArea *box)
{
    return new LogFollower(box->verticalScrollBar());
}

LogFollower::LogFollower(QScrollBar *bar) : QObject(bar), mBar(bar)
{
    // Any move of the bar, by the user or by the box, says whether the end is in view.
    connect(bar, &QScrollBar::valueChanged, this, [this](int value) { mFollows = value >= mBar->maximum(); });
    // New lines and a new wrap change the range; the value would stay where it was.
    connect(bar, &QScrollBar::rangeChanged, this, [this](int, int maximum) {
        if (mFollows)
            mBar->setValue(maximum);
    });
}
