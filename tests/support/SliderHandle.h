#pragma once

#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

// Where the handle's centre is drawn when the slider stands at position: the point a
// press or a drag of the handle starts from or goes to.
inline QPoint handleCentre(QSlider *s, int position)
{
    QStyleOptionSlider opt;
    opt.initFrom(s);
    opt.subControls = QStyle::SC_None;
    opt.activeSubControls = QStyle::SC_None;
    opt.orientation = s->orientation();
    opt.maximum = s->maximum();
    opt.minimum = s->minimum();
    opt.tickPosition = s->tickPosition();
    opt.tickInterval = s->tickInterval();
    opt.upsideDown = s->orientation() == Qt::Horizontal
                         ? (s->invertedAppearance() != (opt.direction == Qt::RightToLeft))
                         : !s->invertedAppearance();
    opt.sliderPosition = position;
    opt.sliderValue = position;
    opt.singleStep = s->singleStep();
    opt.pageStep = s->pageStep();
    if (s->orientation() == Qt::Horizontal)
        opt.state |= QStyle::State_Horizontal;
    return s->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, s).center();
}
