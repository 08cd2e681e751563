#include "CalibMerge.h"

#include <QSet>

#include <cstring>

namespace CalibMerge {

namespace {

QString text(const char *field, int size)
{
    return QString::fromLatin1(field, int(strnlen(field, size_t(size))));
}

bool anyTicked(const QVector<bool> &flags)
{
    for (bool f : flags)
        if (f)
            return true;
    return false;
}

// Distinct values in order of first appearance.
void addOnce(QStringList &list, const QString &value)
{
    if (!list.contains(value))
        list.append(value);
}

// The text a field of N bytes holds once the name is written into it.
template <int N> QString asField(const QString &name)
{
    char field[N];
    copyToField(field, name.toLatin1());
    return text(field, N);
}

// The first ticked light whose name fails fitsIqText, or none.
QString firstNotLatin1(const QStringList &lights)
{
    for (const QString &light : lights)
        if (!fitsIqText(light))
            return light;
    return QString();
}

} // namespace

bool fitsIqText(const QString &name)
{
    for (const QChar ch : name)
        if (ch.unicode() > 0xFF)
            return false;
    return true;
}

QString lscTableLight(const QString &lightName)
{
    return asField<LscLimits::kIlluminationSize>(lightName);
}

QString ccmMatrixLight(const QString &lightName)
{
    return asField<CcmLimits::kIlluminationSize>(lightName);
}

// ---- colour correction ---------------------------------------------------------

CcmMatrixRecord buildCcmMatrix(const QString &light, int saturation, const cv::Mat &matrix)
{
    CcmMatrixRecord r{};
    copyToField(r.name, (light + QLatin1Char('_') + QString::number(saturation)).toLatin1());
    copyToField(r.illumination, light.toLatin1());
    r.saturation = float(saturation);
    cv::Mat m;
    if (!matrix.empty() && matrix.total() == 9)
        matrix.reshape(1, 1).convertTo(m, CV_32F);
    for (int i = 0; i < 9; ++i)
        r.ccMatrix[i] = m.empty() ? 0.0f : m.at<float>(0, i);
    return r;
}

bool buildCcmIlluminant(CcmIlluminantRecord *record, const QString &light, const cv::Mat &wbVector,
                        const QStringList &matrixNames)
{
    if (matrixNames.size() > kMaxNamesPerLight)
        return false;
    for (const QString &n : matrixNames)
        if (n.toLatin1().size() >= CcmLimits::kNameSize)
            return false;
    std::memset(record->name, 0, sizeof record->name);
    copyToField(record->name, light.toLatin1());
    record->awbGain[0] = 1.0f;
    record->awbGain[1] = 1.0f;
    if (!wbVector.empty() && wbVector.total() >= 3) {
        cv::Mat v;
        wbVector.reshape(1, 1).convertTo(v, CV_32F);
        const float g = v.at<float>(0, 1);
        if (g != 0.0f) {
            record->awbGain[0] = v.at<float>(0, 0) / g;
            record->awbGain[1] = v.at<float>(0, 2) / g;
        }
    }
    std::memset(record->matrixUsed, 0, sizeof record->matrixUsed);
    for (int i = 0; i < matrixNames.size(); ++i)
        copyToField(record->matrixUsed[i], matrixNames.at(i).toLatin1());
    record->matrixUsedCount = matrixNames.size();
    return true;
}

CcmOutput mergeCcm(const CcmInput &in)
{
    CcmOutput out;
    if (!anyTicked(in.xmlChoose) && !anyTicked(in.calibChoose)) {
        out.status = Status::NothingSelected;
        return out;
    }
    // 1. Kept stored matrices and their lights, in order of first appearance.
    QVector<CcmMatrixRecord> kept;
    QStringList keptLights;
    for (int k = 0; k < in.storedMatrices.size() && k < in.xmlChoose.size(); ++k)
        if (in.xmlChoose.at(k)) {
            kept.append(in.storedMatrices.at(k));
            addOnce(keptLights, text(in.storedMatrices.at(k).illumination, CcmLimits::kIlluminationSize));
        }
    QStringList ticked;
    for (int j = 0; j < in.resultLights.size() && j < in.calibChoose.size(); ++j)
        if (in.calibChoose.at(j))
            ticked.append(in.resultLights.at(j));
    // Every ticked light has a matrix of its own: none is written from nothing.
    for (const QString &light : qAsConst(ticked)) {
        const cv::Mat matrix = in.resultMatrices.value(light);
        if (matrix.total() != 9 || matrix.channels() != 1) {
            out.status = Status::MissingLight;
            out.detail = light;
            return out;
        }
    }
    // Names must read back from the file as they are, and fit their fields.
    const QString notLatin1 = firstNotLatin1(ticked);
    if (!notLatin1.isNull()) {
        out.status = Status::NameNotLatin1;
        out.detail = notLatin1;
        return out;
    }
    for (const QString &light : qAsConst(ticked)) {
        const QString name = light + QLatin1Char('_') + QString::number(in.saturation);
        if (name.toLatin1().size() >= CcmLimits::kNameSize || light.toLatin1().size() >= CcmLimits::kIlluminationSize) {
            out.status = Status::NameTooLong;
            out.detail = name;
            return out;
        }
    }
    // 2. New matrix list.
    QVector<bool> placed(kept.size(), false);
    for (const QString &light : qAsConst(ticked)) {
        for (int k = 0; k < kept.size(); ++k)
            if (!placed[k] && text(kept[k].illumination, CcmLimits::kIlluminationSize) == ccmMatrixLight(light)) {
                out.matrices.append(kept[k]);
                placed[k] = true;
            }
        out.matrices.append(buildCcmMatrix(light, in.saturation, in.resultMatrices.value(light)));
    }
    for (int k = 0; k < kept.size(); ++k)
        if (!placed[k])
            out.matrices.append(kept[k]);
    // 3. Light limit.
    QStringList lights;
    for (const CcmMatrixRecord &m : qAsConst(out.matrices))
        addOnce(lights, text(m.illumination, CcmLimits::kIlluminationSize));
    if (lights.size() > kMaxLights) {
        out.status = Status::TooManyLights;
        return out;
    }
    // 4. Matrix names per light: illumination + "_" + saturation, under the illumination's
    // text; a light's entry looks them up under its name as that field holds it.
    for (const QString &light : qAsConst(lights)) {
        QStringList names;
        for (const CcmMatrixRecord &m : qAsConst(out.matrices))
            if (text(m.illumination, CcmLimits::kIlluminationSize) == light)
                names.append(light + QLatin1Char('_') + QString::number(double(m.saturation), 'g', 6));
        out.matrixUsed.insert(light, names);
    }
    const auto refuse = [&out](const QString &light, const QStringList &names) {
        out.status = names.size() > kMaxNamesPerLight ? Status::TooManyNames : Status::NameTooLong;
        out.detail = light;
        out.matrices.clear();
        out.lights.clear();
        return out;
    };
    // 5. A fresh entry per ticked result light.
    for (const QString &light : qAsConst(ticked)) {
        CcmIlluminantRecord r{};
        copyToField(r.name, light.toLatin1());
        const QStringList names = out.matrixUsed.value(ccmMatrixLight(text(r.name, CcmLimits::kLightNameSize)));
        if (!buildCcmIlluminant(&r, light, in.wbVectors.value(light), names))
            return refuse(light, names);
        r.gainSatCount = 4;
        const float gains[4] = {1, 4, 8, 16};
        const float sat[4] = {100, 100, 90, 50};
        std::memcpy(r.gains, gains, sizeof gains);
        std::memcpy(r.sat, sat, sizeof sat);
        out.lights.append(r);
    }
    // 6. The stored entries of the other lights that kept a matrix, with their own gains: a
    // stored light's matrices are those whose illumination holds its name as that field
    // does (a name field holds more characters than an illumination field). A ticked result
    // light's fresh entry stands for the stored one of its name.
    for (const QString &light : qAsConst(keptLights)) {
        for (const CcmIlluminantRecord &stored : in.storedLights) {
            const QString name = text(stored.name, CcmLimits::kLightNameSize);
            if (ccmMatrixLight(name) != light || ticked.contains(name))
                continue;
            CcmIlluminantRecord r = stored;
            const QStringList names = out.matrixUsed.value(light);
            if (!buildCcmIlluminant(&r, name, cv::Mat(), names))
                return refuse(name, names);
            r.awbGain[0] = stored.awbGain[0];
            r.awbGain[1] = stored.awbGain[1];
            out.lights.append(r);
        }
    }
    return out;
}

// ---- lens shading --------------------------------------------------------------

QString lscXmlName(const LscTableRecord &t)
{
    return text(t.illumination, LscLimits::kIlluminationSize) + QLatin1Char('_')
           + QString::number(double(qRound(t.vignetting)), 'g', 6);
}

QString lscTableUsedName(const LscTableRecord &t)
{
    return text(t.illumination, LscLimits::kIlluminationSize) + QLatin1Char('_')
           + QString::number(double(t.vignetting), 'g', 6);
}

namespace {
QString lscResolution(int width, int height)
{
    return QStringLiteral("%1x%2").arg(width).arg(height);
}

QString lscTableName(const QString &resolution, const QString &light, int vignetting)
{
    return resolution + QLatin1Char('_') + light + QLatin1Char('_') + QString::number(vignetting);
}
} // namespace

int lscLightNameLimit(int width, int height, int vignetting)
{
    const int around = lscTableName(lscResolution(width, height), QString(), vignetting).toLatin1().size();
    return qMax(0, qMin(LscLimits::kNameSize - 1 - around, LscLimits::kIlluminationSize - 1));
}

LscTableRecord makeLscTableRecord(const LscInput &in, const QString &light)
{
    LscTableRecord r{};
    const QString resolution = lscResolution(in.width, in.height);
    copyToField(r.name, lscTableName(resolution, light, in.vignetting).toLatin1());
    copyToField(r.resolution, resolution.toLatin1());
    copyToField(r.illumination, light.toLatin1());
    r.vignetting = float(in.vignetting);
    r.headerValue1 = 16;
    r.headerValue2 = 10;
    r.xGradShift = 15;
    r.yGradShift = 15;
    for (int i = 0; i < 8; ++i) {
        r.LscXSizeTbl[i] = uint16_t(in.sectX[i]);
        r.LscYSizeTbl[i] = uint16_t(in.sectY[i]);
    }
    const LscChannelTables t = in.tables.value(light);
    for (int c = 0; c < 4; ++c) {
        if (t.tables[c].type() != CV_16UC1 || t.tables[c].total() != size_t(LscLimits::kSamples))
            continue;
        const cv::Mat m = t.tables[c].isContinuous() ? t.tables[c] : t.tables[c].clone();
        std::memcpy(r.samples[c], m.ptr<uint16_t>(0), sizeof r.samples[c]);
    }
    return r;
}

namespace {
// Writes the light's name, gains and "tableUsed": the names namesPerLight holds under the
// name as a table's illumination field holds it (the key the tables were listed under).
// False when there are more than kMaxNamesPerLight.
bool makeLscIlluminant(LscIlluminantRecord *r, const QString &light, bool grey, const cv::Mat &wbGain,
                       const QMap<QString, QStringList> &namesPerLight)
{
    std::memset(r->name, 0, sizeof r->name);
    copyToField(r->name, light.toLatin1());
    const QStringList names = namesPerLight.value(lscTableLight(text(r->name, LscLimits::kLightNameSize)));
    if (names.size() > kMaxNamesPerLight)
        return false;
    r->wbGain[0] = 1.0f;
    r->wbGain[1] = 1.0f;
    if (!grey && !wbGain.empty() && wbGain.total() >= 2) {
        cv::Mat v;
        wbGain.reshape(1, 1).convertTo(v, CV_32F);
        r->wbGain[0] = v.at<float>(0, 0);
        r->wbGain[1] = v.at<float>(0, 1);
    }
    std::memset(r->tableUsed, 0, sizeof r->tableUsed);
    for (int i = 0; i < names.size(); ++i)
        copyToField(r->tableUsed[i], names.at(i).toLatin1());
    r->tableUsedCount = names.size();
    return true;
}
} // namespace

LscOutput mergeLsc(const LscInput &in)
{
    LscOutput out;
    if (!anyTicked(in.xmlChoose) && !anyTicked(in.calibChoose)) {
        out.status = Status::NothingSelected;
        return out;
    }
    const QLatin1String grey("GRAY");
    // 1. Chosen IQ tables and their lights.
    QVector<LscTableRecord> chosen;
    QStringList xmlLights;
    for (int k = 0; k < in.xmlTables.size() && k < in.xmlChoose.size(); ++k)
        if (in.xmlChoose.at(k)) {
            chosen.append(in.xmlTables.at(k));
            addOnce(xmlLights, text(in.xmlTables.at(k).illumination, LscLimits::kIlluminationSize));
        }
    QStringList lights;
    for (int j = 0; j < in.calibLights.size() && j < in.calibChoose.size(); ++j)
        if (in.calibChoose.at(j))
            lights.append(in.calibLights.at(j));
    // Every ticked light has tables of its own: none is written from nothing.
    for (const QString &light : qAsConst(lights)) {
        const auto found = in.tables.constFind(light);
        bool whole = found != in.tables.constEnd();
        for (int c = 0; c < 4 && whole; ++c)
            whole = found->tables[c].type() == CV_16UC1 && found->tables[c].total() == size_t(LscLimits::kSamples);
        if (!whole) {
            out.status = Status::MissingLight;
            out.detail = light;
            return out;
        }
    }
    // Every ticked light's name reads back from the file as it is: none is written as "?".
    const QString notLatin1 = firstNotLatin1(lights);
    if (!notLatin1.isNull()) {
        out.status = Status::NameNotLatin1;
        out.detail = notLatin1;
        return out;
    }
    // Every ticked light's names fit their fields: none is written cut.
    const int nameLimit = lscLightNameLimit(in.width, in.height, in.vignetting);
    for (const QString &light : qAsConst(lights))
        if (light.toLatin1().size() > nameLimit) {
            out.status = Status::NameTooLong;
            out.detail = light;
            out.nameLimit = nameLimit;
            return out;
        }
    // 2. Table list.
    QVector<bool> placed(chosen.size(), false);
    for (const QString &light : qAsConst(lights)) {
        for (int k = 0; k < chosen.size(); ++k)
            if (!placed[k] && text(chosen[k].illumination, LscLimits::kIlluminationSize) == lscTableLight(light)) {
                out.tables.append(chosen[k]);
                placed[k] = true;
            }
        out.tables.append(makeLscTableRecord(in, light));
    }
    for (int k = 0; k < chosen.size(); ++k)
        if (!placed[k])
            out.tables.append(chosen[k]);
    // 3. Table names per light, under the text of their illumination field.
    QStringList tableLights;
    for (const LscTableRecord &t : qAsConst(out.tables))
        addOnce(tableLights, text(t.illumination, LscLimits::kIlluminationSize));
    for (const QString &light : qAsConst(tableLights)) {
        QStringList names;
        for (const LscTableRecord &t : qAsConst(out.tables))
            if (text(t.illumination, LscLimits::kIlluminationSize) == light)
                names.append(lscTableUsedName(t));
        out.tableNamesPerLight.insert(light, names);
    }
    const auto refuse = [&out](Status status, const QString &light) {
        out.status = status;
        out.detail = light;
        out.tables.clear();
        out.lights.clear();
        return out;
    };
    // 4. Light list: new lights, then the IQ's lights that kept a table.
    for (const QString &light : qAsConst(lights)) {
        LscIlluminantRecord r{};
        if (!makeLscIlluminant(&r, light, light == grey, in.wbGains.value(light), out.tableNamesPerLight))
            return refuse(Status::TooManyNames, light);
        r.gainVigCount = 4;
        const float gains[4] = {1, 4, 8, 16};
        const float vig[4] = {100, 100, 90, 70};
        std::memcpy(r.gains, gains, sizeof gains);
        std::memcpy(r.vig, vig, sizeof vig);
        out.lights.append(r);
    }
    // A stored light's tables are those whose illumination holds its name as that field does
    // (a name field holds more characters than an illumination field). A ticked result
    // light's fresh entry stands for the stored one of its name.
    for (const LscIlluminantRecord &stored : in.storedLights) {
        const QString name = text(stored.name, LscLimits::kLightNameSize);
        if (!xmlLights.contains(lscTableLight(name)) || lights.contains(name))
            continue;
        LscIlluminantRecord r = stored;
        if (!makeLscIlluminant(&r, name, name == grey, cv::Mat(), out.tableNamesPerLight))
            return refuse(Status::TooManyNames, name);
        r.wbGain[0] = stored.wbGain[0];
        r.wbGain[1] = stored.wbGain[1];
        out.lights.append(r);
    }
    // 5. The grey light last.
    for (int i = 0; i < out.lights.size(); ++i)
        if (text(out.lights[i].name, LscLimits::kLightNameSize) == grey) {
            out.lights.append(out.lights.takeAt(i));
            break;
        }
    // 6. Light limit.
    if (out.lights.size() > kMaxLights)
        return refuse(Status::TooManyLights, QString());
    // 7. Grey tables last, in their order.
    QVector<LscTableRecord> greyTables;
    for (int i = 0; i < out.tables.size();)
        if (text(out.tables[i].illumination, LscLimits::kIlluminationSize) == grey)
            greyTables.append(out.tables.takeAt(i));
        else
            ++i;
    out.tables += greyTables;
    return out;
}

} // namespace CalibMerge
