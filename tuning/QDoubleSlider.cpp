/*
 * Presents a double on an integer QSlider: each double goes through toPosition (times m_scale,
 * clamped to int) into the base slider, and reads divide the integer position by m_scale. The base
 * class's integer valueChanged is looped into setValue(int), which re-emits it as the double
 * valueChanged. Mouse press and release track the pressed state, and the release reports
 * SliderMove only when the value moved. Key releases always report it, and wheel events are
 * swallowed.
 */
#include "QDoubleSlider.h"

#include <QMouseEvent>

#include <cmath>
#include <limits>

QDoubleSlider::QDoubleSlider(QWidget *parent)
    : QSlider(parent)
{
    setOrientation(Qt::Horizontal);
    setSingleStep(1);
    setFocusPolicy(Qt::NoFocus);
    // The base class's int signal is named explicitly because the double valueChanged hides it.
    // QOverload picks the int setValue.
    connect(this, &QAbstractSlider::valueChanged, this, QOverload<int>::of(&QDoubleSlider::setValue));
}

QDoubleSlider::~QDoubleSlider() = default;

int QDoubleSlider::toPosition(double value) const
{
    const double scaled = value * m_scale;
    // NaN fails every comparison below, so it is caught first.
    if (std::isnan(scaled))
        return 0;
    // Casting a double beyond the int range is undefined, so it is clamped first. With scale
    // 10000, a value of 300000 gives 3e9, which becomes INT_MAX.
    if (scaled <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (scaled >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(scaled);
}

void QDoubleSlider::setDecimals(int n)
{
    // 10^9 is the largest power of ten that fits an int. n = 3 gives 1000.
    n = qBound(0, n, 9);
    int factor = 1;
    for (int i = 0; i < n; ++i)
        factor *= 10;
    m_scale = factor;
}

void QDoubleSlider::setRange(double min, double max)
{
    QAbstractSlider::setRange(toPosition(min), toPosition(max));
    emit rangeChanged(min, max);
}

void QDoubleSlider::setMinimum(double min)
{
    QAbstractSlider::setMinimum(toPosition(min));
    // The bounds reported back come from the truncated positions. With scale 1000, a minimum of
    // 0.12345 is stored as 123 and reported as 0.123.
    emit rangeChanged(minimum() / m_scale, maximum() / m_scale);
}

void QDoubleSlider::setMaximum(double max)
{
    QAbstractSlider::setMaximum(toPosition(max));
    emit rangeChanged(minimum() / m_scale, maximum() / m_scale);
}

double QDoubleSlider::value() const
{
    return QAbstractSlider::value() / m_scale;
}

void QDoubleSlider::setValue(int value)
{
    emit valueChanged(value / m_scale);
}

void QDoubleSlider::setValue(double Value, bool BlockSignals)
{
    if (BlockSignals)
        blockSignals(true);
    // With signals on, a changed position is first announced truncated through setValue(int), then
    // the exact Value follows.
    QAbstractSlider::setValue(toPosition(Value));
    if (!BlockSignals)
        emit valueChanged(Value);
    blockSignals(false);
}

void QDoubleSlider::mousePressEvent(QMouseEvent *event)
{
    m_pressed = true;
    // Kept so the release can tell whether the press changed the value.
    m_valueAtPress = value();
    QSlider::mousePressEvent(event);
}

void QDoubleSlider::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressed = false;
    if (value() != m_valueAtPress)
        emit actionTriggered(QAbstractSlider::SliderMove);
    QSlider::mouseReleaseEvent(event);
}

void QDoubleSlider::wheelEvent(QWheelEvent *event)
{
    // The slider keeps its value, and the event is accepted so that the page around
    // it does not scroll either (QApplication hands it over ignored and would pass an
    // ignored one on to the parents).
    event->accept();
}

void QDoubleSlider::keyReleaseEvent(QKeyEvent *event)
{
    // Sent on every key release, whether or not the key moved the slider. The handler then goes to
    // QWidget, past QSlider's.
    emit actionTriggered(QAbstractSlider::SliderMove);
    QWidget::keyReleaseEvent(event);
}
