#pragma once

#include <QSlider>

// An integer slider that presents a double: the value is the integer position divided
// by a scale factor of 10^decimals. Positions and bounds stay 32-bit integers; values
// that do not fit are clamped to the int range (NaN counts as 0).
class QDoubleSlider : public QSlider
{
    Q_OBJECT

public:
    explicit QDoubleSlider(QWidget *parent = nullptr);
    ~QDoubleSlider() override;

    // Scale factor 10^n with n clamped to 0..9.
    void setDecimals(int n);
    double scaleFactor() const { return m_scale; }

    // Integer bounds are the values times the scale factor, truncated toward zero.
    void setRange(double min, double max);
    void setMinimum(double min);
    void setMaximum(double max);

    double value() const;

    // True from a mouse press on the slider until the following release; the number
    // rows hold back writes while it is set.
    bool isPressed() const { return m_pressed; }
    // value() at the last mouse press.
    double valueAtPress() const { return m_valueAtPress; }

signals:
    void valueChanged(double Value);
    void rangeChanged(double Min, double Max);

public slots:
    // Re-announces an integer position as a double; does not move the slider.
    void setValue(int value);
    // Moves the slider to Value; unless BlockSignals, announces Value afterwards. Signals
    // are unblocked on return whatever their state before.
    void setValue(double Value, bool BlockSignals = false);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    // Value times the scale factor, truncated toward zero and clamped to the int range.
    int toPosition(double value) const;

    bool m_pressed = false;
    double m_valueAtPress = 0.0;
    double m_scale = 10000.0;
};
