/*
 * Window that drives IQFileGeneration over a model and parser of its own. It lists sensors from
 * the fixed sensor list and loads the selected one to show its resolution. On Generate it rechecks
 * the template and the typed size, reloads the sensor, generates, and then asks where to save. One
 * function-local string, updated only after a successful save, sets the folder where every
 * generator window's save dialog opens.
 */
#include "IQFileGenerator.h"

#include "DialogProvider.h"
#include "IQModel.h"
#include "JsonParser.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>

namespace {

// Shared by every generator window of the run.
QString &savedPath()
{
    static QString path;
    return path;
}

const QString kWarning = QStringLiteral("Warning");
const QString kNoSensors = QStringLiteral("No sensor data loaded, please check file.");
const QString kSaveFailed = QStringLiteral("Failed to save the file.");

} // namespace

QString IQFileGenerator::lastSavedPath()
{
    return savedPath();
}

IQFileGenerator::IQFileGenerator(IQFileGeneratorParam parameters, QWidget *parent)
    : QWidget(parent), param(std::move(parameters))
{
    ui.setupUi(this);
    // Only the first window of the run seeds the shared path, so later windows start where the
    // last save went.
    static bool first = true;
    if (first) {
        savedPath() = IQFileGeneration::kSensorListFile;
        first = false;
    }

    // The parser and the generation both work on this model, so the model is built first and the
    // generation last.
    model = std::make_unique<IQModel>();
    parser = std::make_unique<JsonParser>(model.get());
    generation = std::make_unique<IQFileGeneration>(model.get(), parser.get());
    // A failure here is kept and told when the user asks for a file.
    generation->loadTemplate(param.uiFilePath);

    // A window whose list is empty still listens: "New" makes a sensor, the list update
    // brings it, and "Generate IQ File" says what is missing until then.
    connect(ui.newBtn, &QPushButton::clicked, this, &IQFileGenerator::signalNewSensorInfo);
    connect(ui.saveIQFileBtn, &QPushButton::clicked, this, &IQFileGenerator::slotGenerate);

    // Reads the fixed kSensorListFile; param.sensorListPath is not consulted.
    const QStringList names = JsonParser::listSensors(IQFileGeneration::kSensorListFile);
    if (names.isEmpty()) {
        DialogProvider::instance()->warning(this, kWarning, kNoSensors);
    } else {
        ui.sensorSelectCombo->clear();
        ui.sensorSelectCombo->addItems(names);
        if (!generation->loadSensor(names.first()))
            qDebug().noquote() << "Failed to import the sensor info to IQ file.";
        showResolution();
        QCoreApplication::processEvents();
    }
    // Connected only after the initial fill, so addItems above does not run slotSensorSelected;
    // the first sensor was loaded explicitly instead.
    connect(ui.sensorSelectCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &IQFileGenerator::slotSensorSelected);
}

IQFileGenerator::~IQFileGenerator() = default;

void IQFileGenerator::showResolution()
{
    quint16 width = 0;
    quint16 height = 0;
    // The result is ignored: the fields start at 0 and show whatever the reads leave in width and
    // height.
    generation->readResolution(&width, &height);
    ui.resolutionWidthLE->setText(QString::number(width));
    ui.resolutionHeightLE->setText(QString::number(height));
}

void IQFileGenerator::slotSensorSelected(int index)
{
    // Clearing the combo reports index -1; this guard drops it, along with anything past the list.
    if (index < 0 || index >= ui.sensorSelectCombo->count())
        return;
    QString why;
    if (!generation->loadSensor(ui.sensorSelectCombo->itemText(index), &why))
        qDebug().noquote() << "Failed to import the sensor info to IQ file." << why;
    showResolution();
    QCoreApplication::processEvents();
}

void IQFileGenerator::slotUpdateSensorList()
{
    const QStringList names = JsonParser::listSensors(IQFileGeneration::kSensorListFile);
    // Clearing and refilling fire the change signal, so slotSensorSelected loads sensors along the
    // way, and the last name ends up selected and loaded.
    ui.sensorSelectCombo->clear();
    ui.sensorSelectCombo->addItems(names);
    if (!names.isEmpty())
        ui.sensorSelectCombo->setCurrentIndex(names.size() - 1);
}

void IQFileGenerator::slotGenerate()
{
    DialogProvider *dialogs = DialogProvider::instance();
    const QString sensor = ui.sensorSelectCombo->currentText();
    // An empty combo means no sensor list was read.
    if (sensor.isEmpty()) {
        dialogs->warning(this, kWarning, kNoSensors);
        return;
    }
    if (!generation->templateError().isEmpty()) {
        dialogs->warning(this, kWarning, generation->templateError());
        return;
    }
    const QString widthText = ui.resolutionWidthLE->text();
    const QString heightText = ui.resolutionHeightLE->text();
    // why also carries the error texts of the later steps.
    QString why = generation->checkResolution(widthText, heightText);
    if (!why.isEmpty()) {
        dialogs->warning(this, kWarning, why);
        return;
    }
    // The file is made from the list as it is now: a sensor taken out of it since it
    // was picked is refused rather than written from what the model still holds.
    if (!generation->loadSensor(sensor, &why)) {
        qDebug().noquote() << "Failed to import the sensor info to IQ file.";
        dialogs->warning(this, kWarning, why);
        return;
    }
    // generate checks before writing, so a failure here leaves the model as it was.
    if (!generation->generate(widthText, heightText, &why)) {
        dialogs->warning(this, kWarning, why);
        return;
    }

    // Starts in the folder of the last save by any generator, or in the sensor list's folder
    // before the first.
    const QString file = dialogs->saveFileName(this, QStringLiteral("Save IQ File"),
                                               QFileInfo(savedPath()).absolutePath(),
                                               QStringLiteral("Json File(*.json)"));
    // A cancelled dialog returns an empty name and is reported as a failed save.
    if (file.isEmpty()) {
        dialogs->warning(this, kWarning, kSaveFailed);
        return;
    }
    if (!generation->save(file, &why)) {
        qDebug().noquote() << why;
        dialogs->warning(this, kWarning, kSaveFailed + QLatin1Char('\n') + why);
        return;
    }
    dialogs->information(this, QStringLiteral("Hint"), QStringLiteral("Save Json IQ Success!"));
    // Updated only after success, so a failed save leaves the next dialog where it was.
    savedPath() = file;
}
