#pragma once

#include "IQFileGeneration.h"
#include "ui_IQFileGenerator.h"

#include <QString>
#include <QWidget>

#include <memory>

class IQModel;
class JsonParser;

// What the main window hands to the generator window.
struct IQFileGeneratorParam
{
    QString uiFilePath;      // the UI description the new file is built on
    QString sensorListPath;  // "./config/SensorList.json"; the generator reads config/SensorList.json
    QString reserved1;       // not read
    QString reserved2;       // not read
};

// "Generate New IQ File": picks a sensor of the sensor list, takes its resolution (or
// the one typed), and saves a new IQ file made from the default IQ file. Works on a
// model of its own.
class IQFileGenerator : public QWidget
{
    Q_OBJECT

public:
    explicit IQFileGenerator(IQFileGeneratorParam param, QWidget *parent = nullptr);
    ~IQFileGenerator() override;

    // The file the generators of this run wrote last ("config/SensorList.json" before
    // the first); the save dialog starts in its folder.
    static QString lastSavedPath();

    IQFileGeneratorParam param;
    std::unique_ptr<JsonParser> parser;
    std::unique_ptr<IQModel> model;
    Ui_IQFileGeneratorClass ui;
    std::unique_ptr<IQFileGeneration> generation;

signals:
    void signalNewSensorInfo();

public slots:
    // Reads the sensor names again and selects the last one.
    void slotUpdateSensorList();

private slots:
    void slotSensorSelected(int index);
    void slotGenerate();

private:
    void showResolution();
};
