#pragma once

#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class DataChartView;
class UIGenerator;

namespace Ui {
class GammaUI;
}

// The gamma-curve editor of one curve parameter: a chart with the parameter's curve (blue,
// "Original Curve") and the editable red curve with its control points, beside the
// gamma formula, the read-out of the selected point, the control-point count and the
// presets. The curve is shaped by the formula (coefficient and slope at zero), by
// dragging control points up or down, or by typing the selected point's height. Every
// final change (slider released, edit finished, point released) writes the 45 values
// into the parameter and, with "Auto Write" on, sends them.
//
// Each window has its own form; the curve it edits is the generator's curve state, and
// its handlers act on the generator's newest curve and control-point series. GUI thread.
class GammaUI : public QWidget
{
    Q_OBJECT

public:
    // A top-level window; nothing is read or shown before open().
    GammaUI(UIGenerator *generator, const QString &widgetTag, const QString &label);
    ~GammaUI() override;

    // The opening: shows the window, draws the parameter's curve (or, once a formula
    // was applied, the generator's current curve) and connects the handlers. Without a
    // registered parameter, without a loaded IQ file or with a short curve the window
    // stays empty and inert (the last two with a message).
    void open();

    DataChartView *chartView() const;
    // Called when the generator goes: the window no longer touches it.
    void forgetGenerator();
    QString tag() const { return mTag; }

private:
    // The formula curve for coefficient c and slope s, drawn; the control points move
    // onto it.
    void applyFormula(double c, double s);
    void storeFormula(double c, double s);
    void writeKnots();
    void connectHandlers();

    void onCoeffSliderMoved(int position);
    void onCoeffSliderReleased();
    void onSlopeSliderMoved(int position);
    void onSlopeSliderReleased();
    void onCoeffEditFinished();
    void onSlopeEditFinished();
    void onControlPointCountMoved(int position);
    void onSetCurvePointClicked();
    void onControlPointMoved(const QPointF &point);
    void onControlPointReleased(const QPointF &point);
    void onMousePosUpdated(const QPointF &point);
    // Moves the selected control point to height y and redraws the curve; false when
    // nothing is selected or the spline refused the points.
    bool dragSelectedPoint(double y);

    std::unique_ptr<Ui::GammaUI> ui;
    QPointer<UIGenerator> mGenerator;
    QString mTag;
    QString mLabel;
};
