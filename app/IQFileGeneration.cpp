/*
 * Builds a new IQ document inside an IQModel. loadTemplate has the JsonParser read a UI
 * description and the default IQ scene, loadSensor copies one sensor-list entry in, and generate
 * writes the typed resolution plus the lens-shading lists derived from it. generate runs
 * checkTemplate first, so a missing template, member or list stops it before the model changes. It
 * then trims each list to its last entry, appends where a second entry is needed, and overwrites
 * members through IQModel's typed writers. Static helpers compute sector sizes and the names that
 * tie tables to illuminants, and save hands the result to the model's file writer.
 */
#include "IQFileGeneration.h"

#include "IQModel.h"
#include "JsonParser.h"

#include <QDebug>
#include <QRegularExpression>

#include <cmath>

const QString IQFileGeneration::kSensorListFile = QStringLiteral("config/SensorList.json");
const QString IQFileGeneration::kDefaultIQFile = QStringLiteral("config/defaultIQ.json");
// Path of the scene that loadTemplate asks NewIQ to take from the default IQ file.
const QString IQFileGeneration::kDefaultScene = QStringLiteral("/main_scene/0/sub_scene/0");

namespace {

// Member paths in the model; item() appends an index and a member name to the three list paths
// below.
const QString kWidth = QStringLiteral("/sensor_calib/resolution/width");
const QString kHeight = QStringLiteral("/sensor_calib/resolution/height");
const QString kResolutions = QStringLiteral("/lsc_v2/common/resolutionAll");
const QString kIlluminants = QStringLiteral("/lsc_v2/alscCoef/illAll");
const QString kTables = QStringLiteral("/lsc_v2/tbl/tableAll");

// The two lights of a new file: one table each, flat, at one vignetting.
struct Illuminant
{
    const char *name;
    // Written through the unsigned writer as the illuminant's "usedForCase" member.
    quint8 usedForCase;
    float wbGain[2];
    float gains[4];
    float vig[4];
    // Joined to name by tableReference, so "A" with "_100" gives "A_100", the reference each
    // illuminant's tableUsed holds.
    const char *tableSuffix;
    // Written to the table's "vignetting" member; the suffix text and this number are separate
    // fields, so changing one does not change the other.
    float vignetting;
};

// Indexed by illuminant number 0..kIlluminantCount-1 throughout this file; generate writes entry i
// into list position i of both illAll and tableAll, so the order here is the order in the file.
const Illuminant kIlluminants_[IQFileGeneration::kIlluminantCount] = {
    {"A", 0, {1.5f, 2.0f}, {1.0f, 2.0f, 4.0f, 8.0f}, {100.0f, 100.0f, 90.0f, 70.0f}, "_100", 100.0f},
    {"GRAY", 2, {1.0f, 1.0f}, {1.0f, 2.0f, 4.0f, 8.0f}, {90.0f, 60.0f, 25.0f, 0.0f}, "_0", 0.0f},
};

// Each table gets these four planes, all filled with the same flat coefficient array.
const char *const kColourPlanes[] = {"lsc_samples_red", "lsc_samples_greenR", "lsc_samples_greenB",
                                     "lsc_samples_blue"};

// Builds "array/index/member", e.g. item(kResolutions, 0, "name") gives
// "/lsc_v2/common/resolutionAll/0/name".
QString item(const QString &array, int index, const char *member)
{
    return array + QLatin1Char('/') + QString::number(index) + QLatin1Char('/') + QLatin1String(member);
}

// Lets callers pass a null error pointer when they do not want the text.
void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

std::array<quint16, IQFileGeneration::kSectorCount> IQFileGeneration::sectorSizes(quint16 size)
{
    // Grid point i lies at floor(i * size / 16) - 1 (point 0 at 0); a sector is the
    // distance between two neighbouring points, and the first one also holds pixel 0.
    std::array<quint16, kSectorCount> sizes{};
    const quint32 total = size;
    for (int k = 0; k < kSectorCount; ++k) {
        // Integer division with boundaries at k*size/16, so the pieces always add up to size: for
        // 1080 the boundaries run 0, 67, 135, 202, 270 and the sizes alternate 67, 68. The
        // arithmetic is in quint32 because 16 * 65535 would wrap in 16 bits.
        const quint32 from = quint32(k) * total / kSectorCount;
        const quint32 to = quint32(k + 1) * total / kSectorCount;
        sizes[size_t(k)] = quint16(to - from);
    }
    return sizes;
}

std::array<quint16, IQFileGeneration::kWrittenSectors> IQFileGeneration::writtenSectorSizes(quint16 size)
{
    // Keeps sectors 0..7 only: 1920 gives eight times 120, and 1080 gives 67, 68, 67, 68, 67, 68,
    // 67, 68, which adds to 540.
    const std::array<quint16, kSectorCount> all = sectorSizes(size);
    std::array<quint16, kWrittenSectors> out{};
    for (int k = 0; k < kWrittenSectors; ++k)
        out[size_t(k)] = all[size_t(k)];
    return out;
}

quint16 IQFileGeneration::dimensionValue(const QString &text)
{
    bool ok = false;
    // Text that toUInt rejects gives 0. Otherwise the cast keeps the low 16 bits, so 70000 would
    // become 4464. In IQFileGenerator, checkResolution has already limited the value before this
    // runs.
    const uint value = text.toUInt(&ok, 10);
    return ok ? quint16(value) : quint16(0);
}

QString IQFileGeneration::resolutionName(const QString &widthText, const QString &heightText)
{
    // Uses the text as typed, not the parsed numbers, so leading zeros such as "01920" stay in the
    // name while the width written is 1920.
    return widthText + QLatin1Char('x') + heightText;
}

QString IQFileGeneration::illuminantName(int illuminant)
{
    // An out-of-range index gives an empty string instead of reading past kIlluminants_.
    if (illuminant < 0 || illuminant >= kIlluminantCount)
        return QString();
    return QLatin1String(kIlluminants_[illuminant].name);
}

QString IQFileGeneration::tableReference(int illuminant)
{
    if (illuminant < 0 || illuminant >= kIlluminantCount)
        return QString();
    return illuminantName(illuminant) + QLatin1String(kIlluminants_[illuminant].tableSuffix);
}

QString IQFileGeneration::tableName(const QString &resolution, int illuminant)
{
    // With an out-of-range illuminant the reference is empty, so the result ends in "_".
    return resolution + QLatin1Char('_') + tableReference(illuminant);
}

// Keeps both pointers without owning them; every later call uses them, so they must stay valid for
// this object's lifetime.
IQFileGeneration::IQFileGeneration(IQModel *model, JsonParser *parser) : mModel(model), mParser(parser)
{
}

bool IQFileGeneration::loadTemplate(const QString &uiFile, const QString &defaultIQFile)
{
    // Cleared first, so a later successful load lifts the refusal an earlier failure put into
    // checkTemplate.
    mTemplateError.clear();
    if (!mParser->loadUIFile(uiFile)) {
        mTemplateError = QStringLiteral("Can not load the UI file \"%1\": %2").arg(uiFile, mParser->lastError());
        qDebug().noquote() << mTemplateError;
        return false;
    }
    // Runs only once the UI description has loaded, because the default IQ scene is read into it.
    if (!mParser->NewIQ(defaultIQFile, kDefaultScene)) {
        mTemplateError = QStringLiteral("Can not load the default IQ file \"%1\": %2")
                             .arg(defaultIQFile, mParser->lastError());
        qDebug().noquote() << mTemplateError;
        return false;
    }
    return true;
}

bool IQFileGeneration::loadSensor(const QString &sensor, QString *error, const QString &listFile)
{
    // The parser escapes the name for the pointer into the list, so "/" and "~" in a
    // sensor name are taken as they are.
    if (mParser->loadSensorFromList(listFile, sensor))
        return true;
    // After a failure the list is read again, to tell a name that is absent from one that is
    // listed but would not load.
    const QStringList names = JsonParser::listSensors(listFile);
    if (!names.contains(sensor))
        setError(error, QStringLiteral("The sensor \"%1\" is not in \"%2\".").arg(sensor, listFile));
    else
        setError(error, QStringLiteral("Can not load the sensor \"%1\" from \"%2\": %3")
                            .arg(sensor, listFile, mParser->lastError()));
    return false;
}

bool IQFileGeneration::readResolution(quint16 *width, quint16 *height) const
{
    // Both reads run even when the first fails; the result is true only when both succeed.
    const bool w = mModel->ReadUIntValueFromJsonIQ(kWidth, *width);
    const bool h = mModel->ReadUIntValueFromJsonIQ(kHeight, *height);
    return w && h;
}

QString IQFileGeneration::checkResolution(const QString &widthText, const QString &heightText) const
{
    // The pattern rejects empty text, signs, spaces and decimals before any parse, so "+5" or " 5"
    // fail.
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    const struct
    {
        const char *what;
        const QString &text;
        const QString &path;
    } dims[] = {{"width", widthText, kWidth}, {"height", heightText, kHeight}};
    for (const auto &dim : dims) {
        // The member's range can lower the limit. It is used only when it lies from 1 up to below
        // 65535, and it is floored, so a rangeMax of 4095.5 gives 4095; otherwise 65535 stays.
        quint32 highest = 65535;
        if (const IQElement *e = mModel->getElement(dim.path))
            if (e->attr.hasRange() && e->attr.rangeMax >= 1.0f && e->attr.rangeMax < 65535.0f)
                highest = quint32(std::floor(e->attr.rangeMax));
        bool ok = digits.match(dim.text).hasMatch();
        // A digit string too long for 64 bits makes toULongLong clear ok, so it is rejected like
        // non-numeric text.
        const qulonglong value = ok ? dim.text.toULongLong(&ok) : 0;
        // Zero fails, as does anything above the limit. The second arg call fills %3 with the
        // limit.
        if (!ok || value < 1 || value > highest)
            return QStringLiteral("Invalid %1 \"%2\": please enter a whole number from 1 to %3.")
                .arg(QLatin1String(dim.what), dim.text)
                .arg(highest);
    }
    return QString();
}

bool IQFileGeneration::checkTemplate(QString *error) const
{
    // The stored load error is reported before the emptiness check, so the user sees why loading
    // failed and not only that nothing is loaded.
    if (!mTemplateError.isEmpty()) {
        setError(error, mTemplateError);
        return false;
    }
    if (!mModel->rootGroup || !mModel->iqLoaded) {
        setError(error, QStringLiteral("No default IQ file is loaded."));
        return false;
    }
    // The user's resolution must have a place to go, and every list the generation
    // trims must exist: a UI description without the "lsc_v2" module has none.
    for (const QString &path : {kWidth, kHeight})
        if (!mModel->getElement(path)) {
            setError(error, QStringLiteral("The UI file has no member \"%1\".").arg(path));
            return false;
        }
    // All four lists are checked before generate writes anything, so a refusal here leaves the
    // model untouched.
    const QString lists[] = {kResolutions, kIlluminants, item(kIlluminants, 0, "tableUsed"), kTables};
    for (const QString &path : lists)
        if (!mModel->getGroupArray(path)) {
            setError(error, QStringLiteral("The UI file has no list \"%1\": a new IQ file needs the lens "
                                           "shading module \"lsc_v2\".")
                                .arg(path));
            return false;
        }
    return true;
}

void IQFileGeneration::trim(const QString &arrayPath)
{
    // Keeps the last entry: entry 0 goes until one is left.
    IQGroupArray *array = mModel->getGroupArray(arrayPath);
    // A missing list is only logged; checkTemplate has ruled this out for every path generate
    // passes.
    if (!array) {
        qDebug().noquote() << "Can not find member: " + arrayPath;
        return;
    }
    // On an empty list nothing is removed and nothing is created.
    while (array->entityCount() > 1)
        array->removeEntity(0);
}

void IQFileGeneration::append(const QString &arrayPath)
{
    // Adds one entry after the one trim kept, giving generate the slot at index 1.
    if (IQGroupArray *array = mModel->getGroupArray(arrayPath))
        array->appendEntity();
    else
        qDebug().noquote() << "Can not find member: " + arrayPath;
}

bool IQFileGeneration::generate(const QString &widthText, const QString &heightText, QString *error)
{
    // Keeps an IQLocker on the model's path map for the whole check-and-write sequence, and
    // releases it on every return.
    IQLocker lock(&mModel->pathMap);
    if (!checkTemplate(error))
        return false;

    // Parsed only after checkTemplate passes, so a refused call writes nothing at all.
    const quint16 width = dimensionValue(widthText);
    const quint16 height = dimensionValue(heightText);
    mModel->WriteUIntValueToJsonIQ(kWidth, width);
    mModel->WriteUIntValueToJsonIQ(kHeight, height);

    const std::array<quint16, kWrittenSectors> x = writtenSectorSizes(width);
    const std::array<quint16, kWrittenSectors> y = writtenSectorSizes(height);
    const QString resolution = resolutionName(widthText, heightText);

    // One resolution.
    trim(kResolutions);
    // trim left a single entry, so the only resolution is at index 0.
    mModel->WriteStringValueToJsonIQ(item(kResolutions, 0, "name"), resolution);
    mModel->WriteUIntArrayToJsonIQ(item(kResolutions, 0, "lsc_sect_size_x"), x.data(), kWrittenSectors);
    mModel->WriteUIntArrayToJsonIQ(item(kResolutions, 0, "lsc_sect_size_y"), y.data(), kWrittenSectors);

    // Two illuminants, each using one table.
    trim(kIlluminants);
    // trim plus one append gives two entries, indices 0 and 1, matching kIlluminantCount in the
    // loop.
    append(kIlluminants);
    for (int i = 0; i < kIlluminantCount; ++i) {
        const Illuminant &ill = kIlluminants_[i];
        mModel->WriteStringValueToJsonIQ(item(kIlluminants, i, "name"), QLatin1String(ill.name));
        mModel->WriteUIntValueToJsonIQ(item(kIlluminants, i, "usedForCase"), ill.usedForCase);
        mModel->WriteFloatArrayToJsonIQ(item(kIlluminants, i, "wbGain"), ill.wbGain, 2);
        mModel->WriteFloatArrayToJsonIQ(item(kIlluminants, i, "gains"), ill.gains, 4);
        mModel->WriteFloatArrayToJsonIQ(item(kIlluminants, i, "vig"), ill.vig, 4);
        const QString used = item(kIlluminants, i, "tableUsed");
        trim(used);
        // Each illuminant keeps one table reference. Its name, e.g. "A_100", is the tail of the
        // matching table name written below, which is what ties the two lists together.
        mModel->WriteStringValueToJsonIQ(used + QStringLiteral("/0/name"), tableReference(i));
    }

    // Their two tables: flat, gain 1.0 everywhere.
    std::array<quint16, kTableValues> flat;
    // 17 x 17 = 289 values, all kFlatGain, shared by every plane of both tables.
    flat.fill(kFlatGain);
    trim(kTables);
    append(kTables);
    for (int i = 0; i < kIlluminantCount; ++i) {
        const Illuminant &ill = kIlluminants_[i];
        // E.g. "1920x1080_A_100" for i = 0 and "1920x1080_GRAY_0" for i = 1.
        mModel->WriteStringValueToJsonIQ(item(kTables, i, "name"), tableName(resolution, i));
        mModel->WriteStringValueToJsonIQ(item(kTables, i, "resolution"), resolution);
        mModel->WriteStringValueToJsonIQ(item(kTables, i, "illumination"), QLatin1String(ill.name));
        mModel->WriteFloatValueToJsonIQ(item(kTables, i, "vignetting"), ill.vignetting);
        for (const char *plane : kColourPlanes)
            mModel->WriteUIntArrayToJsonIQ(item(kTables, i, plane) + QStringLiteral("/uCoeff"), flat.data(),
                                           kTableValues);
    }
    return true;
}

bool IQFileGeneration::save(const QString &file, QString *error)
{
    if (mModel->saveIQFile(file))
        return true;
    // The text comes from the model's lastError after its write fails.
    setError(error, mModel->lastError());
    return false;
}
