#pragma once

#include <QFuture>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class DataChartView;
class UIGenerator;
template <typename T> class QFutureWatcher;

namespace Ui {
class ChartView;
}

// The chart page of one curve parameter: its curve as a red spline with 20 control
// points that the user drags up or down; releasing a point recomputes the curve
// through all control points and writes the 45 values into the parameter (sent with
// "Auto Write" on).
//
// Threads: the window, the generator's curve state and every widget are touched on the
// GUI thread only. build() reads the parameter there, computes the curve on the global
// thread pool and draws it back on the GUI thread. The window waits for that
// computation before it goes, so the task never outlives it.
class ChartPage : public QWidget
{
    Q_OBJECT

public:
    // A top-level window with the "ChartView" form.
    ChartPage(UIGenerator *generator, const QString &widgetTag, const QString &label);
    ~ChartPage() override;

    // Resets the generator's curve, titles the chart and starts drawing the parameter.
    // Without a registered parameter the page stays empty; a short curve is refused with
    // a message; a parameter of another type than u8 .. f64 gets the drag handlers but
    // no curve.
    void build();
    // Whether the curve is still being computed.
    bool isBuilding() const;

    DataChartView *chartView() const;
    // Called when the generator goes: the window no longer touches it.
    void forgetGenerator();
    QString tag() const { return mTag; }

signals:
    // The curve is drawn and the drag handlers are connected.
    void built();

private:
    struct Computed
    {
        std::vector<double> curve;
        QString error;
    };
    static Computed compute(const std::vector<double> &values);
    void finishBuild(const Computed &computed);
    void connectHandlers();
    void onControlPointMoved(const QPointF &point);
    void onControlPointReleased(const QPointF &point);

    std::unique_ptr<Ui::ChartView> ui;
    QPointer<UIGenerator> mGenerator;
    QString mTag;
    QString mLabel;
    QFuture<Computed> mFuture;
    QFutureWatcher<Computed> *mWatcher = nullptr;
    bool mBuilding = false;
};
