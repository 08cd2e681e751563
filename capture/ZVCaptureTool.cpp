/*
 * Runs the capture window. It loads sensor entries from a sensor list against the UI description,
 * fills the form from the chosen sensor, and turns the form into a CaptureJobSettings snapshot for
 * each capture. Ping, sweep, auto and YUV captures run as CaptureJob objects owned by jobs; their
 * sink signals feed the log, the form and the captured-file list, and each finished job is erased
 * on a later event-loop turn. Tool-server buttons go through a ZVAIQ_Command object. Captured raws
 * are listed, previewed as grey or colour images through a three-entry cache, and measured for
 * luma and white-balance gains; a window built without a UI description keeps constructed false,
 * and the guarded slots then do nothing.
 */
#include "ZVCaptureTool.h"

#include "CaptureCounts.h"
#include "CaptureJob.h"
#include "CaptureParamBlock.h"
#include "DialogProvider.h"
#include "ExposureSearch.h"
#include "IQModel.h"
#include "JsonParser.h"
#include "LogFollower.h"
#include "WholeNumberValidator.h"
#include "ZVAIQ_Command.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QPixmap>

#include "qcustomplot.h"
#include <QDebug>
#include <QFileInfo>
#include <QRegExpValidator>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <array>

namespace {

// The sensor list read when the main window gave no path.
const QString kDefaultSensorList = QStringLiteral("./config/SensorList.json");
const QString kEmptyList = QStringLiteral("SensorInfo list is empty!");
constexpr int kMinPort = 1;
constexpr int kMaxPort = 65535;

// The line that refuses a field's text, or nothing when the field holds a value of its
// validator's range bottom .. top (a text set by the program is checked the same way).
QString fieldRefusal(const QLineEdit *field, const QString &name, int bottom, int top)
{
    // An empty field is refused before the range test, so the two cases log different lines; a
    // port text of 70000 gives "Port 70000 is out of range (1 - 65535)!!".
    if (field->text().isEmpty())
        return name + QStringLiteral(" is empty!!");
    if (!field->hasAcceptableInput())
        return QStringLiteral("%1 %2 is out of range (%3 - %4)!!").arg(name, field->text()).arg(bottom).arg(top);
    return QString();
}

// The order must match kKinds in startJob, which indexes its table with these values.
enum JobKind { kPing, kSweep, kAuto, kYuv };

// Keeps a combo box at least as wide as its field needs to show each of its items whole
// (the layout would squeeze the Module combo until "NR_Normal" read "NR_Norn").
void keepItemsReadable(QComboBox *combo)
{
    // The style is asked for the edit field inside a 1000-pixel-wide box, and whatever the box has
    // beyond the field is frame and arrow. With a 970-pixel field that is 30 pixels, so a widest
    // item of 62 pixels gives a minimum width of 92.
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    option.rect = QRect(0, 0, 1000, combo->sizeHint().height());
    const QRect field =
        combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    const QFontMetrics metrics(combo->font());
    int widest = 0;
    for (int i = 0; i < combo->count(); ++i)
        widest = qMax(widest, metrics.horizontalAdvance(combo->itemText(i)));
    combo->setMinimumWidth(widest + option.rect.width() - field.width());
}

} // namespace

// These are static, so the last snapped frame counts are shared by every capture window and
// outlive a closed one.
int ZVCaptureTool::lastManualFrameCount = 1;
int ZVCaptureTool::lastAutoFrameCount = 1;

// Lets code outside the class emit AppendText; through the string connection made in the
// constructor, an emit from another thread runs slotAppendText on the window's thread.
void appendTextFromWorker(ZVCaptureTool *window, const QString &text)
{
    emit window->AppendText(text);
}

void readSensorInfo(IQModel *model, JsonParser *parser, const cJSON *uiDescription, const cJSON *sensorList,
                    const QString &name, SensorInfo *info)
{
    // A clean group first: what the entry lacks reads as the description's value.
    parser->loadSensorCalibUIDocument(uiDescription);
    // The named entry is laid over the description's values, and the fields below read the merged
    // result back from the model.
    parser->loadSensorFromList(sensorList, name);
    model->ReadUIntValueFromJsonIQ(QStringLiteral("/sensor_calib/resolution/width"), info->width);
    model->ReadUIntValueFromJsonIQ(QStringLiteral("/sensor_calib/resolution/height"), info->height);
    // Cleared first so that a sensor without GainMode does not keep the text of the previous
    // sensor read into the same record.
    info->gainMode.clear();
    model->ReadStringValueFromJsonIQ(QStringLiteral("/sensor_calib/Gain2Reg/GainMode"), info->gainMode);
    // GainRange holds up to 105 floats, read as rows of seven: 16 values give 2 whole rows and the
    // extra value is ignored, while a negative count from the reader gives 0 rows.
    const int values = model->ReadFloatArrayFromJsonIQ(QStringLiteral("/sensor_calib/Gain2Reg/GainRange"),
                                                       info->gainRange, 105);
    info->gainRangeRows = qMax(0, values) / 7;
    model->ReadFloatArrayFromJsonIQ(QStringLiteral("/sensor_calib/Time2Reg/fCoeff"), info->timeCoeff, 4);
    model->ReadFloatValueFromJsonIQ(QStringLiteral("/sensor_calib/CISDcgSet/Linear/dcg_ratio"), info->linearDcgRatio);
    model->ReadFloatValueFromJsonIQ(QStringLiteral("/sensor_calib/CISDcgSet/Hdr/dcg_ratio"), info->hdrDcgRatio);
    model->ReadFloatValueFromJsonIQ(QStringLiteral("/sensor_calib/CISDcgSet/Linear/hcg2lcg_gain_th"),
                                    info->linearHcg2LcgGainTh);
    model->ReadFloatValueFromJsonIQ(QStringLiteral("/sensor_calib/CISDcgSet/Linear/lcg2hcg_gain_th"),
                                    info->linearLcg2HcgGainTh);
    model->ReadFloatValueFromJsonIQ(QStringLiteral("/sensor_calib/CISDcgSet/Hdr/hcg2lcg_gain_th"),
                                    info->hdrHcg2LcgGainTh);
    model->ReadFloatValueFromJsonIQ(QStringLiteral("/sensor_calib/CISDcgSet/Hdr/lcg2hcg_gain_th"),
                                    info->hdrLcg2HcgGainTh);
}

QStringList readSensorList(IQModel *model, JsonParser *parser, const QString &uiFilePath,
                           const QString &sensorListFile, QMap<QString, SensorInfo> *infos, QString *why)
{
    QString unparsed;
    const CJsonHelpers::Ptr list = JsonParser::parseFile(sensorListFile, &unparsed);
    // why receives the parse message only when the list itself failed; a description that fails to
    // parse is not reported.
    if (!list && why)
        *why = unparsed;
    const QStringList names = JsonParser::listSensors(list.get());
    // With no names, infos is left untouched and the description is never read.
    if (names.isEmpty())
        return names;
    QString descriptionUnparsed;
    const CJsonHelpers::Ptr description = JsonParser::parseFile(uiFilePath, &descriptionUnparsed);
    // One record serves every entry; each is copied into infos after it is read.
    SensorInfo info;
    for (const QString &name : names) {
        readSensorInfo(model, parser, description.get(), list.get(), name, &info);
        infos->insert(name, info);
    }
    return names;
}

ZVCaptureTool::ZVCaptureTool(CaptureToolParam param, QWidget *parent)
    : QMainWindow(parent), uiFilePath(param.uiFilePath), sensorListPath(param.sensorListPath),
      deviceIp(param.deviceIp), devicePort(param.devicePort)
{
    ui.setupUi(this);
    LogFollower::install(ui.INFO_WINDOW);
    for (QComboBox *combo : {ui.LIGHT_NAME_LIST, ui.MODULE_NAME_LIST, ui.BAYER_ORDER})
        keepItemsReadable(combo);
    setWindowTitle(QStringLiteral("Zorvik Capture Tool v2.0"));
    // This form's spin boxes take the wheel; the program-wide guard looks for this mark.
    for (QAbstractSpinBox *box : findChildren<QAbstractSpinBox *>())
        box->setProperty("wheelAllowed", true);

    connect(this, SIGNAL(AppendText(QString)), this, SLOT(slotAppendText(QString)));
    connect(this, SIGNAL(SetImage(QPixmap)), this, SLOT(slotSetImage(QPixmap)));
    connect(this, SIGNAL(SignalShowHistgram(QImage)), this, SLOT(slotShowHistgram(QImage)));
    connect(ui.startRTSPStreaming, &QPushButton::clicked, this, &ZVCaptureTool::slotStartRTSPStreaming);
    connect(ui.stopRTSPStreaming, &QPushButton::clicked, this, &ZVCaptureTool::slotStopRTSPStreaming);

    // Without a UI description nothing below is built: model, parser and aiqCommand stay unset and
    // constructed stays false. The close is posted, so it happens after the constructor has
    // returned.
    if (uiFilePath.isEmpty()) {
        DialogProvider::instance()->warning(this, QStringLiteral("Warning"),
                                            QStringLiteral("Please load an UI file and try again."));
        QTimer::singleShot(0, this, &QWidget::close);
        return;
    }

    model = std::make_unique<IQModel>();
    parser = std::make_unique<JsonParser>(model.get());
    parser->loadSensorCalibUIFile(uiFilePath);

    // An empty path from the main window falls back to the default list.
    const QString list = sensorListPath.isEmpty() ? kDefaultSensorList : sensorListPath;
    // No why is passed, so list errors are not logged here; a list that yields no names leaves the
    // combo empty, and the empty-list line is logged below.
    sensorNames = readSensorList(model.get(), parser.get(), uiFilePath, list, &sensorInfos);
    for (const QString &name : sensorNames)
        ui.SENSOR_NAME_LIST->addItem(name);

    connectionSocket = new QTcpSocket();
    ui.TXT_IP->setText(deviceIp);
    ui.TXT_PORT->setText(devicePort);
    // A port text that is not a number gives port 0 here; connect_on_clicked later hands the
    // command object a checked address.
    aiqCommand = new ZVAIQ_Command(deviceIp, devicePort.toInt(nullptr, 10));
    // The command worker's errors go to the log (nothing else would show them).
    connect(aiqCommand->process(), &ZVAIQ_Command_Process::signalShowErrorMsg, this, &ZVCaptureTool::slotAppendText);

    exposureMode = 0;
    savePath = QStringLiteral("./raw_capture/");

    // The combo's signal is connected only at the end, so filling the combo above called no slot;
    // the current sensor is therefore applied here directly.
    if (sensorInfos.isEmpty())
        emit AppendText(kEmptyList);
    else
        slotSensorInfoChanged(ui.SENSOR_NAME_LIST->currentText());

    ui.TXT_IP->setValidator(new QRegExpValidator(
        QRegExp(QStringLiteral("[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}$")), ui.TXT_IP));
    // Resolutions take three or four digits.
    ui.RES_W_TXT->setValidator(new QRegExpValidator(QRegExp(QStringLiteral("[0-9]{3,4}$")), ui.RES_W_TXT));
    ui.RES_H_TXT->setValidator(new QRegExpValidator(QRegExp(QStringLiteral("[0-9]{3,4}$")), ui.RES_H_TXT));
    // A key that would make a port or a level out of range or no number is not taken.
    ui.TXT_PORT->setValidator(new WholeNumberValidator(kMinPort, kMaxPort, ui.TXT_PORT));
    for (QLineEdit *level : {ui.BLACK_LEVEL_R, ui.BLACK_LEVEL_GR, ui.BLACK_LEVEL_GB, ui.BLACK_LEVEL_B})
        level->setValidator(new WholeNumberValidator(0, ExposureSearch::kMaxBlackLevel, level));

    connect(ui.SENSOR_NAME_LIST, SIGNAL(currentIndexChanged(QString)), this, SLOT(slotSensorInfoChanged(QString)));
    // Set last: slots that need model, parser or aiqCommand test this flag.
    constructed = true;
}

ZVCaptureTool::~ZVCaptureTool()
{
    // Jobs are cancelled and joined before the command object and the socket are deleted.
    stopJobs();
    delete aiqCommand;
    if (connectionSocket) {
        connectionSocket->close();
        delete connectionSocket;
    }
}

void ZVCaptureTool::closeEvent(QCloseEvent *event)
{
    // Closing stops the window's work: jobs are cancelled and waited for (each notices
    // within one wait slice); frames already saved stay.
    stopJobs();
    QMainWindow::closeEvent(event);
}

void ZVCaptureTool::stopJobs()
{
    // Every job is told to cancel before any is joined, so they wind down together rather than one
    // after another.
    for (auto &job : jobs)
        job->cancel();
    for (auto &job : jobs)
        job->join();
    // Destroying the jobs would leave the three slot pointers dangling, so they are reset too; a
    // jobEnded call still queued for one of these jobs then finds nothing to erase.
    jobs.clear();
    sweepThread = autoThread = yuvThread = nullptr;
}

bool ZVCaptureTool::jobsRunning() const
{
    // True while any job of any kind is still running.
    return std::any_of(jobs.begin(), jobs.end(), [](const std::unique_ptr<CaptureJob> &j) { return j->isRunning(); });
}

void ZVCaptureTool::waitForJobs()
{
    // Waits for every job to end without asking any of them to cancel.
    for (auto &job : jobs)
        job->join();
}

// ---- display -------------------------------------------------------------------------------

void ZVCaptureTool::slotAppendText(QString text)
{
    ui.INFO_WINDOW->append(text);
}

void ZVCaptureTool::slotSetImage(QPixmap pic)
{
    ui.IMAGE->setPixmap(pic);
}

void ZVCaptureTool::slotShowHistgram(QImage img)
{
    QCustomPlot *plot = ui.HISTGRAM_WIDGET;
    // Each call replaces the plot's earlier bars and items.
    plot->clearPlottables();
    plot->clearGraphs();
    plot->clearItems();
    // Grayscale8 and Indexed8 images are counted by their byte values as they are; any other
    // format is converted to 8-bit grey first.
    const QImage gray = img.format() == QImage::Format_Grayscale8 || img.format() == QImage::Format_Indexed8
                            ? img
                            : img.convertToFormat(QImage::Format_Grayscale8);
    // Every pixel of every row, not the padding at the rows' ends.
    QVector<double> counts(256, 0.0);
    for (int y = 0; y < gray.height(); ++y) {
        const uchar *row = gray.constScanLine(y);
        for (int x = 0; x < gray.width(); ++x)
            counts[row[x]] += 1;
    }
    QVector<double> keys(256);
    for (int v = 0; v < 256; ++v)
        keys[v] = v;
    plot->xAxis->setRange(0, 256);
    // The y range runs up to the tallest bin.
    plot->yAxis->setRange(0, *std::max_element(counts.begin(), counts.end()));
    auto *bars = new QCPBars(plot->xAxis, plot->yAxis);
    bars->setData(keys, counts);
    bars->setPen(QPen(Qt::black));
    bars->setWidth(0.05);
    plot->setVisible(true);
    plot->replot(QCustomPlot::rpRefreshHint);
}

QImage ZVCaptureTool::matToQImage(cv::Mat mat)
{
    const int channels = mat.channels();
    // The QImage wraps the Mat's pixel buffer without copying it and takes each row as cols ×
    // channels bytes with no padding. One channel becomes Indexed8; any other channel count is
    // read as three-byte RGB.
    if (channels == 1)
        return QImage(mat.data, mat.cols, mat.rows, mat.cols, QImage::Format_Indexed8);
    return QImage(mat.data, mat.cols, mat.rows, channels * mat.cols, QImage::Format_RGB888);
}

// ---- sensors -------------------------------------------------------------------------------

void ZVCaptureTool::slotSensorInfoChanged(QString name)
{
    // With no sensors loaded, the name is ignored and the empty-list line is logged.
    if (sensorInfos.isEmpty()) {
        emit AppendText(kEmptyList);
        return;
    }
    // An unknown name gives a default-built SensorInfo.
    currentSensor = sensorInfos.value(name);
    ui.RES_W_TXT->setText(QString::number(currentSensor.width));
    ui.RES_H_TXT->setText(QString::number(currentSensor.height));
    // A sensor without a complete row has no range to show.
    if (currentSensor.gainRangeRows > 0) {
        // At most 15 rows fit in the 105 values read. The range end is the second value of the
        // last row: with 3 rows, that is gainRange[15].
        const int rows = qMin(currentSensor.gainRangeRows, 15);
        ui.GAIN_RANGE_BEGIN->setValue(currentSensor.gainRange[0]);
        ui.GAIN_RANGE_END->setValue(currentSensor.gainRange[(rows - 1) * 7 + 1]);
    }
    // The exposure range is reset to 0.0001 .. 0.1 on every sensor change, whatever the sensor
    // holds.
    ui.EXP_RANGE_BEGIN->setValue(0.0001);
    ui.EXP_RANGE_END->setValue(0.1);
}

void ZVCaptureTool::load_xml_file()
{
    const QString file = DialogProvider::instance()->openFileName(this, QStringLiteral("Select SensorList File"),
                                                                  QStringLiteral("./"),
                                                                  QStringLiteral("Sensor Info List(*.json)"));
    // A cancelled dialog, or a window built without a UI description, leaves the list as it was.
    if (file.isEmpty() || !constructed)
        return;
    // The chosen path is kept even when the list below fails to load.
    sensorListFile = file;
    QMap<QString, SensorInfo> infos;
    QString why;
    const QStringList names = readSensorList(model.get(), parser.get(), uiFilePath, file, &infos, &why);
    if (!why.isEmpty())
        emit AppendText(QStringLiteral("Can not load the sensor list ") + why);
    // A list with no sensors keeps the current sensors and combo.
    if (names.isEmpty())
        return;
    sensorNames = names;
    // The connection is cut while the combo is cleared and refilled, so the slot does not run for
    // each intermediate index. The first sensor is then applied once, explicitly, and the
    // connection restored.
    disconnect(ui.SENSOR_NAME_LIST, SIGNAL(currentIndexChanged(QString)), this, SLOT(slotSensorInfoChanged(QString)));
    ui.SENSOR_NAME_LIST->clear();
    sensorInfos = infos;
    for (const QString &name : sensorNames)
        ui.SENSOR_NAME_LIST->addItem(name);
    ui.SENSOR_NAME_LIST->setCurrentIndex(0);
    slotSensorInfoChanged(sensorNames.first());
    connect(ui.SENSOR_NAME_LIST, SIGNAL(currentIndexChanged(QString)), this, SLOT(slotSensorInfoChanged(QString)));
}

// ---- address and folders -------------------------------------------------------------------

bool ZVCaptureTool::portReady()
{
    const QString refusal = fieldRefusal(ui.TXT_PORT, QStringLiteral("Port"), kMinPort, kMaxPort);
    if (refusal.isEmpty())
        return true;
    emit AppendText(refusal);
    return false;
}

bool ZVCaptureTool::blackLevelsReady()
{
    // The fields are checked in R, Gr, Gb, B order; the first refusal is logged and ends the
    // check.
    const std::array<std::pair<const QLineEdit *, const char *>, 4> fields{
        {{ui.BLACK_LEVEL_R, "R"}, {ui.BLACK_LEVEL_GR, "Gr"}, {ui.BLACK_LEVEL_GB, "Gb"}, {ui.BLACK_LEVEL_B, "B"}}};
    for (const auto &field : fields) {
        const QString refusal = fieldRefusal(field.first, QStringLiteral("Black level ") + QLatin1String(field.second), 0,
                                             ExposureSearch::kMaxBlackLevel);
        if (!refusal.isEmpty()) {
            emit AppendText(refusal);
            return false;
        }
    }
    return true;
}

void ZVCaptureTool::connect_on_clicked()
{
    if (!constructed) // a window without a UI description only closes
        return;
    if (!portReady())
        return;
    // Any earlier attempt is dropped before the new one starts.
    connectionSocket->abort();
    // The port text is known to be in range here because portReady passed.
    connectionSocket->connectToHost(ui.TXT_IP->text(), quint16(ui.TXT_PORT->text().toUInt(nullptr, 10)));
    // A connection within one second proves the address. The socket is closed again, since
    // commands run on new connections, and only then does aiqCommand take the address; on a
    // timeout its address stays unchanged.
    if (connectionSocket->waitForConnected(1000)) {
        connectionSocket->close();
        aiqCommand->setDeviceAddress(ui.TXT_IP->text(), ui.TXT_PORT->text().toInt(nullptr, 10));
        emit AppendText(QStringLiteral("Connect success!"));
    } else {
        connectionSocket->abort();
        emit AppendText(QStringLiteral("Waiting for a connection timeout!! > 1s"));
    }
}

void ZVCaptureTool::change_save_path_on_clicked()
{
    const QString dir =
        DialogProvider::instance()->existingDirectory(this, QStringLiteral("choose src Directory"), QStringLiteral("./"));
    if (dir.isEmpty())
        return;
    // A slash is appended so that file names can be joined straight onto the path.
    savePath = dir + QLatin1Char('/');
    emit AppendText(QStringLiteral("Change save path to ") + savePath);
}

// ---- counts and check boxes ----------------------------------------------------------------

void ZVCaptureTool::update_total_frame_num()
{
    // Without manual stepping, a capture is one frame.
    if (!ui.MANUAL_STEP->isChecked()) {
        ui.STEP_TOTAL_NUM->setValue(1);
        return;
    }
    // A begin gain above the end gain is lowered to the end before counting.
    if (ui.GAIN_BEGIN->value() > ui.GAIN_END->value())
        ui.GAIN_BEGIN->setValue(ui.GAIN_END->value());
    // The begin and end exposures are compared as whole milliseconds; a begin past the end is set
    // to that rounded end value.
    const double b = CaptureCounts::wholeMilliseconds(ui.EXP_BEGIN->value());
    const double e = CaptureCounts::wholeMilliseconds(ui.EXP_END->value());
    if (b > e)
        ui.EXP_BEGIN->setValue(e);
    // The total comes from CaptureCounts::totalFrames, using the range values as they now stand
    // after the clamps above.
    ui.STEP_TOTAL_NUM->setValue(CaptureCounts::totalFrames(true, ui.GAIN_BEGIN->value(), ui.GAIN_STEP->value(),
                                                           ui.GAIN_END->value(), ui.EXP_BEGIN->value(),
                                                           ui.EXP_STEP->value(), ui.EXP_END->value()));
}

void ZVCaptureTool::manual_step_on_clicked()
{
    // The end and step fields matter only with manual stepping, so they are enabled together with
    // it.
    const bool on = ui.MANUAL_STEP->isChecked();
    ui.GAIN_END->setEnabled(on);
    ui.EXP_END->setEnabled(on);
    ui.GAIN_STEP->setEnabled(on);
    ui.EXP_STEP->setEnabled(on);
    update_total_frame_num();
}

void ZVCaptureTool::exposure_setting_on_changed(int index)
{
    // Indexes other than 0 and 1 leave both the mode and the button text unchanged.
    if (index == 0) {
        exposureMode = 0;
        ui.RAW_CAPTURE->setText(QStringLiteral("Start Manual Capture"));
    } else if (index == 1) {
        exposureMode = 1;
        ui.RAW_CAPTURE->setText(QStringLiteral("Start Auto Capture"));
    }
}

void ZVCaptureTool::frame_num_value_manual_on_changed(int value)
{
    // Counts are snapped only in multi-frame mode; otherwise the value stands as typed.
    if (!ui.MULTI_FRAME_ON_OFF->isChecked())
        return;
    // The box shows the snapped count, which is also remembered as the previous count for the next
    // change.
    const int count = CaptureCounts::snapFrameCount(value, lastManualFrameCount);
    ui.FRAME_NUM_MANUAL->setValue(count);
    lastManualFrameCount = count;
}

void ZVCaptureTool::frame_num_value_auto_on_changed(int value)
{
    if (!ui.MULTI_FRAME_ON_OFF->isChecked())
        return;
    const int count = CaptureCounts::snapFrameCount(value, lastAutoFrameCount);
    ui.FRAME_NUM_AUTO->setValue(count);
    lastAutoFrameCount = count;
}

void ZVCaptureTool::multi_frame_on_clicked()
{
    if (!ui.MULTI_FRAME_ON_OFF->isChecked())
        return;
    // Turning multi-frame on re-snaps the count of the current exposure mode; turning it off
    // changes nothing.
    if (exposureMode == 0)
        frame_num_value_manual_on_changed(ui.FRAME_NUM_MANUAL->value());
    else
        frame_num_value_auto_on_changed(ui.FRAME_NUM_AUTO->value());
}

void ZVCaptureTool::normal_mode_on_clicked()
{
    // The three gain modes act as one choice: clicking one checks it, even if the click had
    // unchecked it, and clears the other two.
    ui.NORMAL_MODE->setChecked(true);
    ui.LCG_MODE->setChecked(false);
    ui.HCG_MODE->setChecked(false);
}

void ZVCaptureTool::lcg_mode_on_clicked()
{
    ui.NORMAL_MODE->setChecked(false);
    ui.LCG_MODE->setChecked(true);
    ui.HCG_MODE->setChecked(false);
}

void ZVCaptureTool::hcg_mode_on_clicked()
{
    ui.NORMAL_MODE->setChecked(false);
    ui.LCG_MODE->setChecked(false);
    ui.HCG_MODE->setChecked(true);
}

void ZVCaptureTool::low_light_on_clicked()
{
    // Only the other box is cleared, so both light boxes can be off, which jobSettings reads as
    // light mode 2.
    ui.HIGH_LIGHT->setChecked(false);
}

void ZVCaptureTool::high_light_on_clicked()
{
    ui.LOW_LIGHT->setChecked(false);
}

void ZVCaptureTool::gain_begin_on_value_changed(double newValue)
{
    // A begin above the end pulls the end up to it, which keeps begin ≤ end.
    if (newValue > ui.GAIN_END->value())
        ui.GAIN_END->setValue(newValue);
    update_total_frame_num();
}

void ZVCaptureTool::gain_end_on_value_changed(double newValue)
{
    // An end below the begin pulls the begin down to it.
    if (newValue < ui.GAIN_BEGIN->value())
        ui.GAIN_BEGIN->setValue(newValue);
    update_total_frame_num();
}

void ZVCaptureTool::gain_step_on_value_changed(double)
{
    update_total_frame_num();
}

void ZVCaptureTool::time_begin_on_value_changed(double newValue)
{
    // The exposure pair keeps begin ≤ end in the same way as the gain pair.
    if (newValue > ui.EXP_END->value())
        ui.EXP_END->setValue(newValue);
    update_total_frame_num();
}

void ZVCaptureTool::time_end_on_value_changed(double newValue)
{
    if (newValue < ui.EXP_BEGIN->value())
        ui.EXP_BEGIN->setValue(newValue);
    update_total_frame_num();
}

void ZVCaptureTool::time_step_on_value_changed(double)
{
    update_total_frame_num();
}

// ---- tool-server buttons -------------------------------------------------------------------

void ZVCaptureTool::quiry_mode_on_clicked()
{
    if (!constructed) // a window without a UI description only closes
        return;
    emit AppendText(QStringLiteral("Quiry ToolServer Mode."));
    // The request is only queued; the answer arrives later as the worker's messages.
    aiqCommand->queryToolServerMode();
}

void ZVCaptureTool::switch_to_calib_mode_on_clicked()
{
    if (!constructed) // a window without a UI description only closes
        return;
    emit AppendText(QStringLiteral("Switch ToolServer to Calibration Mode."));
    aiqCommand->switchToolServerMode(1);
}

void ZVCaptureTool::switch_to_tuning_mode_on_clicked()
{
    if (!constructed) // a window without a UI description only closes
        return;
    emit AppendText(QStringLiteral("Switch ToolServer to Tuning Mode."));
    // In switchToolServerMode, 1 selects calibration mode and 0, like any other value, selects
    // tuning mode.
    aiqCommand->switchToolServerMode(0);
}

void ZVCaptureTool::slotStartRTSPStreaming()
{
    if (!constructed) // a window without a UI description only closes
        return;
    qDebug() << "slotStartRTSPStreaming";
    aiqCommand->startRtspStreaming();
}

void ZVCaptureTool::slotStopRTSPStreaming()
{
    if (!constructed) // a window without a UI description only closes
        return;
    qDebug() << "slotStopRTSPStreaming";
    aiqCommand->stopRtspStreaming();
}

// ---- capture jobs --------------------------------------------------------------------------

CaptureJobSettings ZVCaptureTool::jobSettings() const
{
    // A snapshot of the form taken on the GUI thread; later edits to the form do not change this
    // copy.
    CaptureJobSettings s;
    s.ip = ui.TXT_IP->text();
    s.port = ui.TXT_PORT->text();
    s.savePath = savePath;
    s.moduleName = ui.MODULE_NAME_LIST->currentText();
    s.sensorName = ui.SENSOR_NAME_LIST->currentText();
    s.lightName = ui.LIGHT_NAME_LIST->currentText();
    s.resWText = ui.RES_W_TXT->text();
    s.resHText = ui.RES_H_TXT->text();
    // Only the low 16 bits of the width and height are kept, so 70000 would become 4464; the field
    // validators allow at most four digits.
    s.captureWidth = quint16(s.resWText.toUInt() & 0xFFFF);
    s.captureHeight = quint16(s.resHText.toUInt() & 0xFFFF);
    s.gainBegin = ui.GAIN_BEGIN->value();
    s.gainStep = ui.GAIN_STEP->value();
    s.gainEnd = ui.GAIN_END->value();
    s.expBegin = ui.EXP_BEGIN->value();
    s.expStep = ui.EXP_STEP->value();
    s.expEnd = ui.EXP_END->value();
    s.manualStep = ui.MANUAL_STEP->isChecked();
    s.normalMode = ui.NORMAL_MODE->isChecked();
    s.lcgMode = ui.LCG_MODE->isChecked();
    s.hcgMode = ui.HCG_MODE->isChecked();
    s.exposureMode = exposureMode;
    s.frameNumManual = ui.FRAME_NUM_MANUAL->value();
    s.frameNumAuto = ui.FRAME_NUM_AUTO->value();
    s.multiFrame = ui.MULTI_FRAME_ON_OFF->isChecked();
    s.vcmPosition = quint32(ui.VCM_VAL->value());
    // Normal gives gain mode 2, LCG gives 0 and HCG gives 1; no box checked also gives 1.
    s.gainModeIndex = ui.NORMAL_MODE->isChecked() ? 2 : ui.LCG_MODE->isChecked() ? 0 : 1;
    // Low light gives 0, high light gives 1, and neither gives 2.
    s.lightModeIndex = ui.LOW_LIGHT->isChecked() ? 0 : ui.HIGH_LIGHT->isChecked() ? 1 : 2;
    s.sensor = currentSensor;
    s.gainRangeBegin = ui.GAIN_RANGE_BEGIN->value();
    s.gainRangeEnd = ui.GAIN_RANGE_END->value();
    s.expRangeBegin = ui.EXP_RANGE_BEGIN->value();
    s.expRangeEnd = ui.EXP_RANGE_END->value();
    s.searchByMaxLuma = ui.SEARCH_EXP_BY_MAX_LUMA->isChecked();
    s.targetMaxLuma = ui.TARGET_MAX_LUMA->value();
    s.targetMaxLumaTol = ui.TARGET_MAX_LUMA_TOL->value();
    s.antiFlicker50Hz = ui.ANTI_FLICKER_50HZ->isChecked();
    // A level text that is not a number reads as 0; raw captures check these fields first with
    // blackLevelsReady.
    s.blackLevels[0] = ui.BLACK_LEVEL_R->text().toInt();
    s.blackLevels[1] = ui.BLACK_LEVEL_GR->text().toInt();
    s.blackLevels[2] = ui.BLACK_LEVEL_GB->text().toInt();
    s.blackLevels[3] = ui.BLACK_LEVEL_B->text().toInt();
    s.bayerOrder = ui.BAYER_ORDER->currentIndex();
    s.yuvFrameNum = ui.YUV_FRAME_NUM_VAL->value();
    return s;
}

bool ZVCaptureTool::buildCaptureParam(double gain, double exposureTime, AIQ_Sensor_Param_t sensor,
                                      AIQ_Capture_Param_t *out)
{
    // The builder gets the window's current gain mode index and returns the block, its log lines
    // and a possibly changed index.
    const CaptureParamResult r = ::buildCaptureParam(gain, exposureTime, currentSensor, jobSettings(), sensor, gainModeIndex);
    // The lines are logged even when the build fails; the index and *out change only on success.
    for (const QString &line : r.lines)
        emit AppendText(line);
    if (!r.ok)
        return false;
    gainModeIndex = r.gainModeIndex;
    *out = r.block;
    return true;
}

CaptureJob *ZVCaptureTool::startJob(int kind, const CaptureJobSettings &settings)
{
    // The table is indexed by kind, so kind must be one of kPing .. kYuv, in that order.
    static const CaptureJob::Kind kKinds[] = {CaptureJob::Kind::Ping, CaptureJob::Kind::Sweep, CaptureJob::Kind::Auto,
                                              CaptureJob::Kind::Yuv};
    jobs.push_back(std::make_unique<CaptureJob>(kKinds[kind], settings));
    CaptureJob *job = jobs.back().get();
    CaptureJobSink *sink = job->sink();
    connect(sink, &CaptureJobSink::appendText, this, &ZVCaptureTool::slotAppendText);
    connect(sink, &CaptureJobSink::sensorBits, this, [this](int bits) { ui.BITS_VAL->setValue(bits); });
    connect(sink, &CaptureJobSink::yuvParam, this, [this](int w, int h, const QString &format) {
        ui.YUV_RES_W_VAL->setText(QString::number(w));
        ui.YUV_RES_H_VAL->setText(QString::number(h));
        ui.YUV_FORMAT->setText(format);
    });
    // Only sweep and auto jobs add to or clear the captured-file list and refresh the previews.
    if (kind == kSweep || kind == kAuto) {
        connect(sink, &CaptureJobSink::frameSaved, this, [this](const QString &path) { capturedFiles.append(path); });
        connect(sink, &CaptureJobSink::filesCleared, this, [this] { capturedFiles.clear(); });
        // The previews subtract the levels the capture started with, whatever the fields hold now.
        std::array<int, 4> levels;
        std::copy(std::begin(settings.blackLevels), std::end(settings.blackLevels), levels.begin());
        connect(sink, &CaptureJobSink::refreshRequested, this,
                [this, levels](const QStringList &files, int width, int height, int bits) {
                    refreshCapturedList(files, width, height, bits, levels.data());
                });
    }
    connect(sink, &CaptureJobSink::finished, this, [this, job] {
        // The job is released once this signal has been handled.
        QTimer::singleShot(0, this, [this, job] { jobEnded(job); });
    });
    // The job starts only after all its connections are made, so none of its early signals is
    // lost.
    job->start();
    return job;
}

void ZVCaptureTool::jobEnded(CaptureJob *job)
{
    // The job pointer is only compared here, never dereferenced, so a call queued before stopJobs
    // destroyed the job finds no match and does nothing.
    if (sweepThread == job)
        sweepThread = nullptr;
    if (autoThread == job)
        autoThread = nullptr;
    if (yuvThread == job)
        yuvThread = nullptr;
    const auto it = std::find_if(jobs.begin(), jobs.end(), [job](const std::unique_ptr<CaptureJob> &j) { return j.get() == job; });
    // Erasing the owning pointer destroys the job.
    if (it != jobs.end())
        jobs.erase(it);
}

void ZVCaptureTool::ping_on_clicked()
{
    // A ping needs only a valid port.
    if (!portReady())
        return;
    startJob(kPing, jobSettings());
}

void ZVCaptureTool::raw_capture_on_clicked()
{
    // Both resolution fields must hold text; their values are not checked here.
    if (ui.RES_H_TXT->text().isEmpty() || ui.RES_W_TXT->text().isEmpty()) {
        emit AppendText(QStringLiteral("Resolution is empty!!"));
        return;
    }
    // Only one raw capture, sweep or auto, runs at a time; a click meanwhile is ignored without a
    // message.
    if (sweepThread || autoThread)
        return;
    // The exposure search and the previews subtract the black levels.
    if (!portReady() || !blackLevelsReady())
        return;
    const CaptureJobSettings s = jobSettings();
    // The window keeps the started capture's size and mode indexes; buildCaptureParam later starts
    // from gainModeIndex.
    captureWidth = s.captureWidth;
    captureHeight = s.captureHeight;
    // The captured list from the previous capture is dropped.
    capturedFiles.clear();
    gainModeIndex = s.gainModeIndex;
    lightModeIndex = s.lightModeIndex;
    // Any non-zero exposure mode starts the automatic exposure job.
    if (exposureMode != 0)
        autoThread = startJob(kAuto, s);
    else
        sweepThread = startJob(kSweep, s);
}

void ZVCaptureTool::yuv_capture_on_clicked()
{
    if (ui.SENSOR_NAME_YUV->text().isEmpty()) {
        emit AppendText(QStringLiteral("Sensor name is empty!!"));
        return;
    }
    // Only one YUV job runs at a time, independent of the raw captures; its black levels are not
    // checked.
    if (yuvThread)
        return;
    if (!portReady())
        return;
    // A YUV job leaves the raw list alone.
    yuvThread = startJob(kYuv, jobSettings());
}

void ZVCaptureTool::preview_on_on_clicked()
{
    if (!portReady())
        return;
    // setVideoApp is called directly on the GUI thread, and its lines are logged once it returns.
    for (const QString &line : CaptureJob::setVideoApp(ui.TXT_IP->text(), ui.TXT_PORT->text(), true))
        emit AppendText(line);
}

void ZVCaptureTool::preview_off_on_clicked()
{
    if (!portReady())
        return;
    for (const QString &line : CaptureJob::setVideoApp(ui.TXT_IP->text(), ui.TXT_PORT->text(), false))
        emit AppendText(line);
}

// ---- captured list -------------------------------------------------------------------------

namespace {
// The number of raws whose preview images are kept.
constexpr size_t kCachedPreviews = 3;
}

void ZVCaptureTool::refreshCapturedList(const QStringList &files, int width, int height, int bits, const int levels[4])
{
    // An empty list leaves the current list and previews as they are.
    if (files.isEmpty())
        return;
    // The index-changed connection is cut while the list is rebuilt, so clearing and adding items
    // shows no preview; every return below restores the connection.
    disconnect(ui.CAPTURED_RAW_LIST, SIGNAL(currentIndexChanged(int)), this, SLOT(raw_preview_on_clicked()));
    ui.CAPTURED_RAW_LIST->clear();
    previewCache.clear();
    // The snapshot keeps what the previews need, so a later change to the Bayer order field does
    // not affect them until the next refresh.
    preview = PreviewSnapshot();
    preview.width = width;
    preview.height = height;
    preview.bits = bits;
    std::copy(levels, levels + 4, preview.levels);
    preview.pattern = ui.BAYER_ORDER->currentIndex();
    // Frames are expected at two bytes per pixel: 1920 × 1080 gives 4,147,200 bytes.
    const qint64 bytes = qint64(width) * height * 2;
    for (const QString &file : files) {
        // Every file is checked; the images are made only for the entry shown.
        if (QFileInfo(file).size() != bytes || !QFileInfo(file).isReadable()) {
            emit AppendText(QStringLiteral("Cannot open file ") + file);
            connect(ui.CAPTURED_RAW_LIST, SIGNAL(currentIndexChanged(int)), this, SLOT(raw_preview_on_clicked()));
            return;
        }
        QString name = file;
        // The shown name is what follows the last slash, or the last backslash when there is no
        // slash.
        const int slash = name.lastIndexOf(QLatin1Char('/'));
        if (slash >= 0)
            name = name.mid(slash + 1);
        else if (name.lastIndexOf(QLatin1Char('\\')) >= 0)
            name = name.mid(name.lastIndexOf(QLatin1Char('\\')) + 1);
        ui.CAPTURED_RAW_LIST->addItem(name);
        preview.files.append(file);
    }
    ui.CAPTURED_RAW_LIST->setCurrentIndex(0);
    // The first entry is shown explicitly, since index changes are not connected at this point.
    raw_preview_on_clicked();
    connect(ui.CAPTURED_RAW_LIST, SIGNAL(currentIndexChanged(int)), this, SLOT(raw_preview_on_clicked()));
}

bool ZVCaptureTool::previewImages(int i, CapturePreview::Images *out)
{
    // The cache holds up to three entries, most recent first; a hit moves its entry to the front.
    for (auto it = previewCache.begin(); it != previewCache.end(); ++it) {
        if (it->first == i) {
            previewCache.splice(previewCache.begin(), previewCache, it);
            *out = previewCache.front().second;
            return true;
        }
    }
    cv::Mat raw;
    // An index outside the list reads as an empty path.
    if (!CapturePreview::loadFrame(preview.files.value(i), preview.width, preview.height, preview.bits, &raw)) {
        emit AppendText(QStringLiteral("Cannot open file ") + preview.files.value(i));
        return false;
    }
    previewCache.emplace_front(i, CapturePreview::makeImages(raw, preview.levels, preview.pattern));
    // On a miss the new images go in front and the oldest are dropped: with 2, 5 and 7 cached,
    // showing 9 leaves 9, 2 and 5.
    while (previewCache.size() > kCachedPreviews)
        previewCache.pop_back();
    *out = previewCache.front().second;
    return true;
}

void ZVCaptureTool::showPreview(bool redFirst)
{
    const int i = ui.CAPTURED_RAW_LIST->currentIndex();
    // An empty list or no selection shows nothing.
    if (preview.files.isEmpty() || i < 0 || i >= preview.files.size())
        return;
    CapturePreview::Images images;
    if (!previewImages(i, &images))
        return;
    if (redFirst) {
        // shownImage holds the Mat whose pixels the QImage made from it points into.
        shownImage = images.redFirst;
        emit SetImage(QPixmap::fromImage(matToQImage(shownImage)));
    } else {
        shownImage = images.gray;
        QImage gray = matToQImage(shownImage);
        // An Indexed8 image needs a colour table; this grey ramp maps each value v to (v, v, v).
        QVector<QRgb> table(256);
        for (int v = 0; v < 256; ++v)
            table[v] = qRgb(v, v, v);
        gray.setColorTable(table);
        emit SetImage(QPixmap::fromImage(gray));
    }
    // The histogram always uses the grey image; copy() gives that image pixels of its own instead
    // of pointing into the cached Mat.
    emit SignalShowHistgram(matToQImage(images.gray).copy());
    // Statistics are recomputed for the shown entry, whose images are now at the front of the
    // cache.
    updatePreviewStatistics();
}

void ZVCaptureTool::raw_preview_on_clicked()
{
    showPreview(false);
}

void ZVCaptureTool::rgb_preview_on_clicked()
{
    showPreview(true);
}

void ZVCaptureTool::updatePreviewStatistics()
{
    const int i = ui.CAPTURED_RAW_LIST->currentIndex();
    CapturePreview::Images images;
    // The entry's images come from the cache and are loaded again only if they were evicted.
    if (preview.files.isEmpty() || i < 0 || i >= preview.files.size() || !previewImages(i, &images))
        return;
    // The range field is a percentage, passed on as a fraction: 50 gives 0.5.
    const float r = float(ui.LUMA_DETECT_RANGE_VAL->value()) / 100.0f;
    // A range of zero or less logs a line and skips both the luma and the white-balance figures.
    if (r <= 0) {
        emit AppendText(QStringLiteral("Stat Range should > 0."));
        return;
    }
    // Luma is measured on the raw image.
    const CapturePreview::Luma luma =
        CapturePreview::lumaStats(images.raw, CapturePreview::statRegion(images.raw.cols, images.raw.rows, r));
    ui.MAX_LUMA->setText(QString::number(luma.max));
    ui.MIN_LUMA->setText(QString::number(luma.min));
    ui.MEAN_LUMA->setText(QString::number(luma.mean));
    // The white-balance gains use their own range and are measured on the colour preview.
    const float r2 = float(ui.WB_GAIN_STAT_RANGE_VAL->value()) / 100.0f;
    if (r2 <= 0) {
        emit AppendText(QStringLiteral("Stat Range should > 0."));
        return;
    }
    // Red gain = G / R and blue gain = G / B whichever preview is shown.
    const CapturePreview::WbGains gains = CapturePreview::wbGains(
        images.redFirst, CapturePreview::statRegion(images.redFirst.cols, images.redFirst.rows, r2));
    ui.WB_RGAIN->setText(QString::number(gains.red, 'g', 6));
    ui.WB_BGAIN->setText(QString::number(gains.blue, 'g', 6));
}
