#pragma once

#include "CJsonHelpers.h"
#include "EnumTable.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

struct cJSON;
class IQModel;
class IQObject;
class JsonAttr;

// Reads UI descriptions, IQ files, board replies and the sensor list into one model.
// Every load checks the document first: a document that does not fit leaves the model
// as it was (a UI description that does not fit leaves it empty), and lastError() says
// why.
class JsonParser
{
public:
    explicit JsonParser(IQModel *model);

    // The file's bytes as UTF-8 (a UTF-16 file is converted, a byte-order mark
    // dropped); empty when it cannot be read, with *why (when given) saying why. Only a
    // regular file is read: a pipe or a device at the name is refused at once, and why
    // says what stands there ("it is a named pipe").
    static QByteArray readFile(const QString &path, QString *why = nullptr);
    // The file parsed; null when it is missing, no regular file, empty or not JSON, with
    // why naming the file and what stands at its name, or for bad JSON the line and
    // column where reading stopped.
    static CJsonHelpers::Ptr parseFile(const QString &path, QString *why);

    bool loadUIFile(const QString &path);
    bool loadSensorCalibUIFile(const QString &path);
    // The same from a UI description parsed already: its "sensor_calib" member is copied,
    // the description stays the caller's.
    bool loadSensorCalibUIDocument(const cJSON *description);
    void buildObjects(const QString &parentPath, cJSON *object);
    bool registerObject(const QString &fullPath, const JsonAttr &attr);
    static QString joinPath(const QString &basePath, const cJSON *member);

    static EnumTable parseEnumTable(const QString &path);
    static EnumTable parseEnumTable(const cJSON *document);
    static QList<QMap<QString, QString>> listScenes(const QString &path);
    static QList<QMap<QString, QString>> listScenes(const cJSON *document);

    bool NewIQ(const QString &path, const QString &scenePath);
    // Loads an IQ file that the caller has parsed already (path names it in messages).
    bool NewIQ(CJsonHelpers::Ptr document, const QString &path, const QString &scenePath);
    bool NewIQFirstScene(const QString &path);

    bool getJsonParam(const QByteArray &reply);
    bool getJsonParamForNoGroupParam(const QByteArray &reply);
    // The same for a reply parsed already (null: it did not parse).
    bool getJsonParam(const cJSON *reply);
    bool getJsonParamForNoGroupParam(const cJSON *reply);

    static QStringList listSensors(const QString &path);
    bool loadSensorFromList(const QString &path, const QString &sensor);
    // The same over a sensor list parsed already (null: it did not parse).
    static QStringList listSensors(const cJSON *document);
    bool loadSensorFromList(const cJSON *document, const QString &sensor);
    bool exportSensorCalibToList(const QString &path, const QString &sensor);

    // A copy of the parameter values the model holds now: each of the scene's top
    // members and each system part, with the object it belongs to.
    using ValuesSnapshot = std::vector<std::pair<IQObject *, CJsonHelpers::Ptr>>;
    ValuesSnapshot snapshotValues() const;
    // Puts the values of a snapshot of this model back: every part that differs takes the
    // snapshot's values and list lengths again. Nothing is checked: they were the model's.
    void restoreValues(const ValuesSnapshot &snapshot);

    QString lastError() const { return mLastError; }

    cJSON *root = nullptr;
    IQModel *model = nullptr;

private:
    bool fail(const QString &message);
    // The object and value of a reply [{"path":P,"value":V}]; false, told, when either is missing.
    bool readReply(const cJSON *reply, IQObject **object, const cJSON **value);
    bool buildDocument(cJSON *document, bool sensorCalibOnly);
    bool checkElements(IQObject *object);
    bool applyReplyValue(IQObject *object, const cJSON *value);
    void resetToDescription();

    QString mLastError;
    QString mOversize;         // why the description being built is refused as too large
    qint64 mDeclaredValues = 0; // values declared by the members built so far
};
