#pragma once

#include <QMainWindow>
#include <QMap>
#include <QPointF>
#include <QVector>

#include <opencv2/core.hpp>

class QGraphicsEllipseItem;
class QGraphicsPixmapItem;
class QGraphicsRectItem;
class QGraphicsScene;
class Ui_ZVFindColorPatch;

// The colour-patch picker: the chart finder's 6 x 4 grid laid over an ordinary picture of
// the chart; Save sends the mean R, G, B of each patch as a colour reference.
class ZVFindColorPatch : public QMainWindow
{
    Q_OBJECT

public:
    ZVFindColorPatch(cv::Mat image, QWidget *parent = nullptr);
    ~ZVFindColorPatch() override;

    cv::Mat image;
    int imageWidth = 0;
    int imageHeight = 0;
    int patchSizeX = 40;
    int patchSizeY = 40;
    QVector<QPointF> patchCenters;
    QVector<QPointF> cornerPoints;
    QGraphicsScene *scene = nullptr;
    QGraphicsPixmapItem *imageItem = nullptr;
    QVector<QGraphicsRectItem *> patchRectItems;
    QVector<QGraphicsEllipseItem *> cornerItems;

    Ui_ZVFindColorPatch *ui = nullptr;

signals:
    void signalSendColorPatchToCR(QMap<int, cv::Mat> patchrgb);

public slots:
    void save_on_clicked();
    void cancel_on_clicked();
    void patchx_slider_changed(int value);
    void patchy_slider_changed(int value);
    void slotMouseMovePoint(QPoint point, int position);

private:
    void initScene();
    void initPatchGrid();
    void drawPatchGrid();
    void updatePatchRects();
};
