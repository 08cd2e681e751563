#pragma once

// "AWB Simulation": runs the bit-exact model of the raw white-balance statistics
// block on one corrected raw capture with the AWB calibration the AWB page holds,
// shows which blocks each selected light accepts as white points, lists the
// per-light results and reports the block under the mouse to four track points
// and to the AWB page. Everything runs on the GUI thread.

#include "AwbStatsModel.h"
#include "CalibRecords.h"
#include "CalibTypes.h"

#include <QMap>
#include <QString>
#include <QWidget>

#include <opencv2/core.hpp>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMouseEvent;

namespace Ui {
class AwbSimulation;
}

class AwbSimulation : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kTrackPoints = 4;
    static constexpr int kLightRows = 7;

    explicit AwbSimulation(QWidget *parent = nullptr);
    ~AwbSimulation() override;

    void setAwbCalibPara(const AwbV21CalibPara &block, const int blackLevel[4]);
    void setLscTables(const QMap<QString, LscChannelTables> &tables, const int sectSizeX[16],
                      const int sectSizeY[16]);
    void setRawOptions(int width, int height, int bitDepth, int bayerPattern);

    Ui::AwbSimulation *form() const { return ui; }
    const AwbStatsModel &model() const { return statsModel; }
    const AwbV21CalibPara &calibPara() const { return awbCalibPara; }
    bool hasResult() const { return resultReady; }
    int trackedPointIndex() const { return trackedPoint; }

signals:
    void signalSendDebugInfo(QString debugInfo);
    void signalAwbMappingPos(uint8_t u, uint8_t v, int x, int y);
    void signalUpdateTrackInfo(int posX, int posY, uint8_t r, uint8_t g, uint8_t b, uint8_t u,
                               uint8_t v, int x, int y, float rgain, float bgain);
    void signalUpdateWpResultMapping();

public slots:
    void slotUpdateTrackInfo(int posX, int posY, uint8_t r, uint8_t g, uint8_t b, uint8_t u,
                             uint8_t v, int x, int y, float rgain, float bgain);
    void slotUpdateWpResultMapping();

private slots:
    void load_image_on_clicked();
    void run_simulator_on_clicked();
    void stats_light_select_all_on_clicked();
    void track_point_a_enable_on_clicked();
    void track_point_b_enable_on_clicked();
    void track_point_c_enable_on_clicked();
    void track_point_d_enable_on_clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    struct TrackRow
    {
        QCheckBox *enable;
        QLabel *pos;
        QLineEdit *r, *g, *b, *u, *v, *x, *y, *rgain, *bgain;
    };
    struct LightRow
    {
        QCheckBox *light;
        QLineEdit *wpNumber, *rgain, *bgain;
    };

    void collectTrackWidgets();
    // Converts, writes the register file and runs the model; false (logged) when the
    // calibration or the window cannot be simulated, with the previous result kept.
    bool simulate();
    void updateStatsResult();
    void selectTrackPoint(int index);
    static QString lightNameOfPath(const QString &path);

    Ui::AwbSimulation *ui;
    cv::Mat rawImage;
    AwbV21CalibPara awbCalibPara;
    int blackLevel[4] = {0, 0, 0, 0};
    QMap<QString, LscChannelTables> lscTables;
    int lscSectSizeX[16] = {};
    int lscSectSizeY[16] = {};
    RawOptions rawOptions;
    AwbStatsModel statsModel;
    bool resultReady = false;
    int trackedPoint = -1;
    TrackRow trackRows[kTrackPoints];
    LightRow lightRows[kLightRows];
};
