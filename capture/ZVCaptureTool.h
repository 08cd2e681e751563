#pragma once

#include "AiqPacket.h"
#include "CaptureJobSettings.h"
#include "CapturePreview.h"
#include "CaptureToolParam.h"
#include "SensorInfo.h"

#include "ui_ZVCaptureTool.h"

#include <QImage>
#include <QMainWindow>
#include <QMap>
#include <QPixmap>
#include <QStringList>

#include <list>
#include <memory>
#include <opencv2/core.hpp>

struct cJSON;
class CaptureJob;
class IQModel;
class JsonParser;
class QTcpSocket;
class ZVAIQ_Command;

// Reads one sensor entry of a sensor list into info: the entry is copied into the
// model's "/sensor_calib" group, which is first rebuilt from the UI description, so that
// a member the entry lacks reads as the description's value. A number that can not be
// read keeps info's value. The description and the list are documents parsed already
// (null: they did not parse).
void readSensorInfo(IQModel *model, JsonParser *parser, const cJSON *uiDescription, const cJSON *sensorList,
                    const QString &name, SensorInfo *info);
// Reads every sensor of a sensor list file into infos, one record serving all names in
// turn, and returns the names in document order. The list and the UI description are
// each parsed once. A list without sensors leaves infos and the model alone; a list that
// can not be parsed (no regular file at its name, say) also sets *why (when given) to
// the file and the reason ("<file>: it is a named pipe").
QStringList readSensorList(IQModel *model, JsonParser *parser, const QString &uiFilePath,
                           const QString &sensorListFile, QMap<QString, SensorInfo> *infos, QString *why = nullptr);

// The capture window: board address and tool-server buttons, raw and YUV capture
// settings, the log and the raw preview. Capture jobs run on threads of their own; the
// window owns them and, when it closes, cancels them and waits.
class ZVCaptureTool : public QMainWindow
{
    Q_OBJECT

public:
    explicit ZVCaptureTool(CaptureToolParam param, QWidget *parent = nullptr);
    ~ZVCaptureTool() override;

    Ui::ZVCaptureToolClass ui;

    // A cv::Mat as a QImage over the same pixels (the Mat must outlive the image).
    QImage matToQImage(cv::Mat mat);
    // The settings a job copies from the widgets now (GUI thread).
    CaptureJobSettings jobSettings() const;
    // The SET_PARAM block for a gain and time with the window's current settings and
    // sensor; false after logging why (the jobs build theirs from their own copy).
    bool buildCaptureParam(double gain, double exposureTime, AIQ_Sensor_Param_t sensor, AIQ_Capture_Param_t *out);
    // The process-wide last frame counts of the snapping.
    static int lastManualFrameCount;
    static int lastAutoFrameCount;

    // State the tests look at.
    const QStringList &capturedFilesList() const { return capturedFiles; }
    const SensorInfo &currentSensorInfo() const { return currentSensor; }
    QString currentSavePath() const { return savePath; }
    bool jobsRunning() const;
    ZVAIQ_Command *commandObject() const { return aiqCommand; }
    // Waits for every job of the window to end (tests).
    void waitForJobs();

signals:
    void AppendText(QString text);
    void SetImage(QPixmap pic);
    void SignalShowHistgram(QImage img);

public slots:
    void slotAppendText(QString text);
    void slotSetImage(QPixmap pic);
    void slotShowHistgram(QImage img);
    void slotStartRTSPStreaming();
    void slotStopRTSPStreaming();
    void slotSensorInfoChanged(QString name);
    void connect_on_clicked();
    void ping_on_clicked();
    void raw_capture_on_clicked();
    void yuv_capture_on_clicked();
    void raw_preview_on_clicked();
    void rgb_preview_on_clicked();
    void change_save_path_on_clicked();
    void load_xml_file();
    void quiry_mode_on_clicked();
    void switch_to_calib_mode_on_clicked();
    void switch_to_tuning_mode_on_clicked();
    void preview_off_on_clicked();
    void preview_on_on_clicked();
    void update_total_frame_num();
    void manual_step_on_clicked();
    void exposure_setting_on_changed(int index);
    void frame_num_value_manual_on_changed(int value);
    void frame_num_value_auto_on_changed(int value);
    void multi_frame_on_clicked();
    void normal_mode_on_clicked();
    void lcg_mode_on_clicked();
    void hcg_mode_on_clicked();
    void low_light_on_clicked();
    void high_light_on_clicked();
    void gain_begin_on_value_changed(double newValue);
    void gain_end_on_value_changed(double newValue);
    void gain_step_on_value_changed(double newValue);
    void time_begin_on_value_changed(double newValue);
    void time_end_on_value_changed(double newValue);
    void time_step_on_value_changed(double newValue);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // Starts a job and connects its reports; the window keeps it until it ends.
    CaptureJob *startJob(int kind, const CaptureJobSettings &settings);
    void jobEnded(CaptureJob *job);
    void stopJobs();
    // levels: the black levels the capture was started with (R, Gr, Gb, B).
    void refreshCapturedList(const QStringList &files, int width, int height, int bits, const int levels[4]);
    // True when the port field holds a port; else false after a line naming it.
    bool portReady();
    // True when the four black level fields hold levels; else false after a line naming
    // the first that does not.
    bool blackLevelsReady();
    void updatePreviewStatistics();
    void showPreview(bool redFirst);
    // The images of entry i of the last refresh, from the cache or made now; false after
    // "Cannot open file ".
    bool previewImages(int i, CapturePreview::Images *out);

    QString sensorListFile;
    ZVAIQ_Command *aiqCommand = nullptr;
    QString uiFilePath;
    QString sensorListPath;
    QString deviceIp;
    QString devicePort;
    std::unique_ptr<IQModel> model;
    std::unique_ptr<JsonParser> parser;
    QStringList sensorNames;
    QMap<QString, SensorInfo> sensorInfos;
    QStringList capturedFiles;
    SensorInfo currentSensor;

    // Capture state.
    quint16 captureWidth = 0;
    quint16 captureHeight = 0;
    int gainModeIndex = 2;
    int lightModeIndex = 2;
    CaptureJob *sweepThread = nullptr;
    CaptureJob *autoThread = nullptr;
    CaptureJob *yuvThread = nullptr;
    std::vector<std::unique_ptr<CaptureJob>> jobs; // every job not yet ended, pings included

    // What the last refresh listed, with the black levels its capture started with and the
    // pattern of that moment; the previews use only this, never a newer job's names.
    struct PreviewSnapshot
    {
        QStringList files;
        int width = 0;
        int height = 0;
        int bits = 16;
        int levels[4] = {0, 0, 0, 0};
        int pattern = 0;
    };
    PreviewSnapshot preview;
    std::list<std::pair<int, CapturePreview::Images>> previewCache; // the few entries shown last
    cv::Mat shownImage; // the pixels behind the image last shown

    QString savePath;
    QTcpSocket *connectionSocket = nullptr;
    quint8 exposureMode = 0;
    bool constructed = false;
};

// Logs text in the capture window from any thread.
void appendTextFromWorker(ZVCaptureTool *window, const QString &text);
