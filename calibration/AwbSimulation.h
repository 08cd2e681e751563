#pragma once

// "AWB Simulation": runs the bit-exact model of the raw white-balance statistics
// block on one raw capture with the AWB calibration the AWB page holds, shows which
// blocks each selected light accepts as white points, lists the per-light results and
// reports the block under the mouse to four track points and to the AWB page. Every run
// corrects the raw with the black levels and shading tables in use when it starts.
// Everything runs on the GUI thread.

#include "AwbStatsModel.h"
#include "CalibRecords.h"
#include "CalibTypes.h"
#include "LscRunRecord.h"
#include "RunRecord.h"

#include <QMap>
#include <QString>
#include <QWidget>

#include <opencv2/core.hpp>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMouseEvent;

namespace Ui {
class AwbSimulation;
}

// What a run corrects the raw with: what is in use when the run starts.
struct AwbSimCorrection
{
    BlackLevels blackLevels;  // subtracted first; R, Gr, Gb, B on the 16-bit scale
    LscShadingTables shading; // applied next; no tables: no shading correction
};

class AwbSimulation : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kTrackPoints = 4;
    static constexpr int kLightRows = 7;

    // Fills in the correction in use now; false when there is none to run with (the source
    // says why).
    using CorrectionSource = std::function<bool(AwbSimCorrection *)>;

    explicit AwbSimulation(QWidget *parent = nullptr);
    ~AwbSimulation() override;

    void setAwbCalibPara(const AwbV21CalibPara &block);
    // Asked at the start of every run (a load, "Run Simulator"). Without one nothing runs.
    void setCorrectionSource(CorrectionSource source);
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
    // raw of light corrected with what the correction source gives now, into *out. A light
    // without tables of its own takes the tables *choice names ("" none); asked for when
    // there is no choice yet or the tables in use no longer hold it. False (logged) when
    // there is no correction or it cannot be applied.
    bool correctRaw(const cv::Mat &raw, const QString &light, std::optional<QString> *choice, cv::Mat *out);
    // Converts, writes the register file and runs the model on the corrected raw; false
    // (logged) when the calibration or the window cannot be simulated, with the previous
    // result kept.
    bool simulate(const cv::Mat &corrected);
    void updateStatsResult();
    void selectTrackPoint(int index);
    static QString lightNameOfPath(const QString &path);

    Ui::AwbSimulation *ui;
    cv::Mat rawImage;       // the loaded raw as read, uncorrected
    QString rawLight;       // its light, from its file name
    std::optional<QString> lscChoice; // its tables when the light has none of its own ("" none)
    AwbV21CalibPara awbCalibPara;
    CorrectionSource correctionSource; // the levels and tables in use, asked at each run
    RawOptions rawOptions;
    AwbStatsModel statsModel;
    bool resultReady = false;
    int trackedPoint = -1;
    TrackRow trackRows[kTrackPoints];
    LightRow lightRows[kLightRows];
};
