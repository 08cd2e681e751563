#pragma once

// What the window layout tests share: a large synthesised picture, whether a log box
// shows its newest line, and whether a combo box or the texts of a chart are shown
// whole (not elided) in the space they get.

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QImage>
#include <QLinearGradient>
#include <QMap>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTextCursor>
#include <QTextEdit>
#include <QWidget>

namespace layoutchecks {

// A camera-sized picture with a gradient, so that scaling has something to show.
inline QImage largePicture(int width = 4000, int height = 3000)
{
    QImage image(width, height, QImage::Format_RGB888);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, Qt::darkBlue);
    gradient.setColorAt(1, Qt::yellow);
    painter.fillRect(image.rect(), gradient);
    return image;
}

// Lets the layouts take in what changed.
inline void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

// Where every named widget that the window shows sits, in the window's coordinates.
inline QMap<QString, QRect> layoutOf(const QWidget *window)
{
    QMap<QString, QRect> places;
    for (const QWidget *w : window->findChildren<QWidget *>())
        if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_"))
            && w->isVisibleTo(window))
            places.insert(w->objectName(), QRect(w->mapTo(window, QPoint(0, 0)), w->size()));
    return places;
}

// The names of the widgets whose place differs between two layouts.
inline QStringList moved(const QMap<QString, QRect> &before, const QMap<QString, QRect> &after)
{
    QStringList names;
    for (auto it = before.constBegin(); it != before.constEnd(); ++it)
        if (after.value(it.key()) != it.value())
            names << it.key();
    return names;
}

// True when the last line of the box lies inside its viewport.
inline bool newestLineVisible(const QTextEdit *box)
{
    QTextCursor end(box->document());
    end.movePosition(QTextCursor::End);
    return box->viewport()->rect().contains(box->cursorRect(end));
}

// True when the combo box's text fits the text field its style gives it.
inline bool comboTextFits(const QComboBox *combo, const QString &text)
{
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    option.currentText = text;
    const QRect field =
        combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    return QFontMetrics(combo->font()).horizontalAdvance(text) <= field.width();
}

inline bool comboTextFits(const QComboBox *combo)
{
    return comboTextFits(combo, combo->currentText());
}

// The texts a chart draws (title, legend, axis titles and labels) as its scene holds them.
inline QStringList sceneTexts(const QGraphicsScene *scene)
{
    QStringList texts;
    for (const QGraphicsItem *item : scene->items())
        if (const auto *text = qgraphicsitem_cast<const QGraphicsTextItem *>(item))
            if (text->isVisible())
                texts << text->toPlainText();
    return texts;
}

} // namespace layoutchecks
