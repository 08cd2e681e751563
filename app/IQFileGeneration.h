#pragma once

#include <QString>

#include <array>

class IQModel;
class JsonParser;

// Makes a new IQ file for one sensor inside a model: the default IQ file is the
// template, the sensor's entry of the sensor list goes into "/sensor_calib", and the
// lens-shading members that depend on the resolution are derived from the typed width
// and height. No widgets here; the generator window reads its fields, calls this and
// shows what comes back.
class IQFileGeneration
{
public:
    static constexpr int kSectorCount = 16;       // LSC sectors across one dimension
    static constexpr int kWrittenSectors = 8;     // the sectors from the edge to the centre
    static constexpr int kTableValues = 17 * 17;  // one colour plane of an LSC table
    static constexpr quint16 kFlatGain = 1024;    // gain 1.0 in an LSC table

    static const QString kSensorListFile;   // "config/SensorList.json"
    static const QString kDefaultIQFile;    // "config/defaultIQ.json"
    static const QString kDefaultScene;     // the scene of the default IQ file

    // The 16 sector sizes of a dimension of size pixels. The grid points sit at
    // i * size / 16 (i = 0..16, the last one at size - 1); sector 0 also covers
    // pixel 0, so the sizes add up to size.
    static std::array<quint16, kSectorCount> sectorSizes(quint16 size);
    // The 8 sizes that go into the file (left or top edge to the centre).
    static std::array<quint16, kWrittenSectors> writtenSectorSizes(quint16 size);

    // A line-edit text as the 16-bit dimension the generation writes: the unsigned
    // decimal number cut to 16 bits, 0 when the text is not a number.
    static quint16 dimensionValue(const QString &text);
    // Width text, "x", height text, as typed.
    static QString resolutionName(const QString &widthText, const QString &heightText);
    // Resolution name, "_", illuminant, table suffix ("1920x1080_A_100").
    static QString tableName(const QString &resolution, int illuminant);
    // Illuminant and table suffix ("A_100"): the table reference of an illuminant.
    static QString tableReference(int illuminant);
    static QString illuminantName(int illuminant);
    static constexpr int kIlluminantCount = 2;

    IQFileGeneration(IQModel *model, JsonParser *parser);

    // Loads the UI description and, into it, the scene of the default IQ file. When
    // either fails, templateError() says why and generate() refuses.
    bool loadTemplate(const QString &uiFile, const QString &defaultIQFile = kDefaultIQFile);
    QString templateError() const { return mTemplateError; }

    // Loads one sensor's entry of the sensor list into "/sensor_calib".
    bool loadSensor(const QString &sensor, QString *error = nullptr,
                    const QString &listFile = kSensorListFile);
    // The resolution the model holds for the sensor.
    bool readResolution(quint16 *width, quint16 *height) const;

    // Empty when the two texts are a usable resolution: whole numbers from 1 up to the
    // largest value the UI description allows for the member (65535 without a range).
    QString checkResolution(const QString &widthText, const QString &heightText) const;

    // Writes the resolution and the derived lens-shading members into the model. The
    // template and every list the generation trims are checked first: when one is
    // missing, error says which, and the model is left as it was. A leaf member missing
    // from the UI description is reported by the typed writers and skipped.
    bool generate(const QString &widthText, const QString &heightText, QString *error = nullptr);

    // Saves the model as an IQ file (the default IQ file with the model's values);
    // nothing is written on failure, and error says why.
    bool save(const QString &file, QString *error = nullptr);

private:
    bool checkTemplate(QString *error) const;
    void trim(const QString &arrayPath);
    void append(const QString &arrayPath);

    IQModel *mModel = nullptr;
    JsonParser *mParser = nullptr;
    QString mTemplateError;
};
