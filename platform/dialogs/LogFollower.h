#pragma once

#include <QObject>

class QAbstractScrollArea;
class QScrollBar;

// Keeps a log box on its newest line: whenever its text grows or is wrapped anew, the
// box scrolls to the end, unless the user has scrolled away from the end; scrolling back
// to the end makes it follow again.
class LogFollower : public QObject
{
    Q_OBJECT

public:
    // Makes the box follow; the follower lives as long as the box's vertical scroll bar.
    static LogFollower *install(QAbstractScrollArea *box);

    bool follows() const { return mFollows; }

private:
    explicit LogFollower(QScrollBar *bar);

    QScrollBar *mBar;
    bool mFollows = true;
};
