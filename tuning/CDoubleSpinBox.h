#pragma once

#include <QDoubleSpinBox>

// A double spin box that ends editing on every mouse release (so a click on a step
// arrow commits at once) and ignores the mouse wheel.
class CDoubleSpinBox : public QDoubleSpinBox
{
    Q_OBJECT

public:
    explicit CDoubleSpinBox(QWidget *parent = nullptr);
    ~CDoubleSpinBox() override;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
};
