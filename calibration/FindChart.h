#pragma once

#include "CalibMetaTypes.h"
#include "ColorInfo.h"

#include <QMainWindow>
#include <QMap>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVector>

#include <opencv2/core.hpp>

#include <memory>

class QGraphicsEllipseItem;
class QGraphicsPixmapItem;
class QGraphicsRectItem;
class QGraphicsScene;
class Ui_FindChart;
struct FindChartResults;
class WorkerThreads;

// The colour-chart finder: shows the raw capture of each light with a 6 x 4 patch grid
// whose corner handles the user drags onto the chart, measures the patches of the lights
// on a worker thread and sends the results on Save. The grid geometry and the measuring
// are in calibration/colour/chart; this window only shows them.
class FindChart : public QMainWindow
{
    Q_OBJECT

public:
    explicit FindChart(QWidget *parent = nullptr);
    ~FindChart() override;

    QMap<QString, Mat> lightImages;
    int bayerPattern = 0;
    int imageWidth = 0;
    int imageHeight = 0;
    QStringList lightNames;
    int lightCount = 0;
    bool showFindResult = true;
    int findMode = 0;
    int patchSizeX = 40;
    int patchSizeY = 40;
    int currentLight = 0;
    QGraphicsScene *scene = nullptr;
    QGraphicsPixmapItem *imageItem = nullptr;
    QVector<QGraphicsRectItem *> patchRectItems;
    QVector<QGraphicsEllipseItem *> cornerItems;
    QVector<QPointF> patchCenters;
    QVector<QPointF> cornerPoints;
    QVector<QVector<QPointF>> lightPatchCenters;
    QVector<QVector<QPointF>> lightCornerPoints;
    QMap<QString, Mat> resultImages;
    QMap<QString, ColorInfo> colorInfoMap;

    Ui_FindChart *ui = nullptr;

    // A measuring run is going on.
    bool isMeasuring() const;

signals:
    void signalInitFindChart();
    void signalSetWaitBarValue(int value);
    void signalSetComboIndex(int idx);
    void signalSetSaveEnable(bool status);
    void signalSendColorInfo(QMap<QString, ColorInfo> infoResult);

public slots:
    void find_chart_image_list_changed(int idx);
    void find_chart_on_clicked();
    void find_chart_save_on_clicked();
    void find_chart_mode_changed();
    void find_chart_method_patchx_slider_changed(int value);
    void find_chart_method_patchy_slider_changed(int value);
    void find_chart_show_find_result_on_clicked();
    void slotReceiveFromCalibrateTool(QMap<QString, Mat> raw, int bayer);
    void slotInitFindChart();
    void slotSetWaitBarValue(int value);
    void slotSetComboIndex(int idx);
    void slotSetSaveEnable(bool status);
    void slotMouseMovePoint(QPoint point, int position);

private:
    void initPatchGrid();
    void drawPatchGrid();
    void updatePatchRects();
    void clearOverlay();
    bool startFindChartThread();
    void stopWorker();
    // Moves the results the worker has handed over into colorInfoMap and resultImages.
    void takeResults();

    WorkerThreads *mWorkers = nullptr;
    // Results on their way from the worker to the GUI thread, under their own lock.
    std::shared_ptr<FindChartResults> mResults;
};
