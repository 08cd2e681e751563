#include "CalibMerge.h"

#include <algorithm>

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

// The whole illumination text of entry k: the file's where the input has it, else the
// record's (its cut).
QString wholeText(const QStringList &whole, int k, const QString &recordText)
{
    return k < whole.size() && !whole.at(k).isEmpty() ? whole.at(k) : recordText;
}

// Every light that fieldCut gives the text of the first two different lights sharing one,
// in order; none when no two share a text.
QStringList firstSharingGroup(const QStringList &lights, QString (*fieldCut)(const QString &))
{
    for (int i = 0; i < lights.size(); ++i) {
        const QString shared = fieldCut(lights.at(i));
        QStringList group{lights.at(i)};
        for (int j = i + 1; j < lights.size(); ++j)
            if (fieldCut(lights.at(j)) == shared)
                addOnce(group, lights.at(j));
        if (group.size() > 1)
            return group;
    }
    return QStringList();
}

// Refuses (LightsShareField, naming every one of them) the merge whose lights written hold
// several that fieldCut gives one text: the file could not tell their entries apart. The
// kept entries owned by more than one of them are named by their index in the input.
template <typename Output>
bool refusedSharing(Output &out, const QStringList &written, QString (*fieldCut)(const QString &),
                    const QVector<QStringList> &keptOwners, const QVector<int> &keptIndex)
{
    const QStringList sharing = firstSharingGroup(written, fieldCut);
    if (sharing.isEmpty())
        return false;
    out.status = Status::LightsShareField;
    out.detail = sharing.first();
    out.about = sharing;
    for (int k = 0; k < keptOwners.size(); ++k)
        if (keptOwners.at(k).size() > 1 && sharing.contains(keptOwners.at(k).first()))
            out.untold.append(keptIndex.at(k));
    return true;
}

// Whether a text fills the field that fieldCut cuts to: it comes back whole, and one more
// character would be cut.
bool fillsField(const QString &text, QString (*fieldCut)(const QString &))
{
    return fieldCut(text) == text && fieldCut(text + QLatin1Char('_')) == text;
}

// Refuses (StoredNameNotHeld, naming them as the file does) the merge that writes back,
// under their record's text, stored lights whose name in the file the record can't hold.
template <typename Output, typename Record>
bool refusedRenaming(Output &out, const QVector<Record> &stored, const QStringList &storedWhole,
                     const QStringList &writtenBack)
{
    QStringList recordNames;
    for (const Record &r : stored)
        recordNames.append(text(r.name, int(sizeof r.name)));
    const QStringList renamed = storedLightsNotHeld(storedWhole, recordNames, writtenBack);
    if (renamed.isEmpty())
        return false;
    out.status = Status::StoredNameNotHeld;
    out.detail = renamed.first();
    out.about = renamed;
    return true;
}

// Refuses (status, naming them as the file does) the merge that keeps entries whose names
// in the file (wholeNames) a name field of N bytes can't hold: longer, or not Latin-1, each
// would be written cut (or with "?"), perhaps as another entry's name.
template <int N, typename Output>
bool refusedNamesNotHeld(Output &out, const QStringList &wholeNames, Status status)
{
    QStringList notHeld;
    for (const QString &name : wholeNames)
        if (asField<N>(name) != name)
            addOnce(notHeld, name);
    if (notHeld.isEmpty())
        return false;
    out.status = status;
    out.about = notHeld;
    out.detail = notHeld.first();
    return true;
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

QStringList illuminationOwners(const QString &illumination, const QStringList &lights,
                               QString (*fieldCut)(const QString &))
{
    // The lights are named as the file holds them (the load), or as a light's name field
    // holds them (27 Latin-1 characters, the merges): a longer whole name in the file, or
    // one beyond Latin-1, is the light of that field's text.
    static_assert(LscLimits::kLightNameSize == CcmLimits::kLightNameSize, "one light name field");
    const QString asLightName = asField<LscLimits::kLightNameSize>(illumination);
    const auto named = [&illumination, &asLightName](const QString &light) {
        return light == illumination || light == asLightName;
    };
    // Only a text that fills the field can be a cut; where no light has the whole text,
    // a shorter one names no light.
    const bool maybeCut = std::none_of(lights.begin(), lights.end(), named) || fillsField(illumination, fieldCut);
    QStringList owners;
    for (const QString &light : lights)
        if (named(light) || (maybeCut && fieldCut(light) == illumination))
            addOnce(owners, light);
    return owners;
}

QStringList storedLightsNotHeld(const QStringList &storedWhole, const QStringList &storedRecordNames,
                                const QStringList &writtenBack)
{
    QStringList renamed;
    for (int j = 0; j < storedRecordNames.size(); ++j) {
        const QString &kept = storedRecordNames.at(j);
        const QString whole = wholeText(storedWhole, j, kept);
        if (whole != kept && writtenBack.contains(kept))
            addOnce(renamed, whole);
    }
    return renamed;
}

QString namesNotHeldText(const QStringList &names, int fieldChars, const char *field)
{
    QStringList parts;
    for (const QString &name : names) {
        QStringList why;
        if (!fitsIqText(name))
            why << QStringLiteral("not Latin-1");
        if (name.size() > fieldChars)
            why << QStringLiteral("%1 characters, %2 holds %3").arg(name.size()).arg(QLatin1String(field)).arg(fieldChars);
        parts << (why.isEmpty() ? name : name + QStringLiteral(" (") + why.join(QStringLiteral(", ")) + QLatin1Char(')'));
    }
    if (parts.size() < 2)
        return parts.join(QString());
    return QStringList(parts.mid(0, parts.size() - 1)).join(QStringLiteral(", ")) + QStringLiteral(" and ")
           + parts.last();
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
    // 1. Kept stored matrices, with their illumination as the file holds it.
    QVector<CcmMatrixRecord> kept;
    QStringList keptWhole;
    QStringList keptNames; // as the file holds them
    QVector<int> keptIndex;
    for (int k = 0; k < in.storedMatrices.size() && k < in.xmlChoose.size(); ++k)
        if (in.xmlChoose.at(k)) {
            kept.append(in.storedMatrices.at(k));
            keptWhole.append(wholeText(in.storedMatrixLights, k,
                                       text(in.storedMatrices.at(k).illumination, CcmLimits::kIlluminationSize)));
            keptNames.append(wholeText(in.storedMatrixNames, k, text(in.storedMatrices.at(k).name, CcmLimits::kNameSize)));
            keptIndex.append(k);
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
            out.about = QStringList{light};
            return out;
        }
    }
    // Names must read back from the file as they are, and fit their fields.
    const QString notLatin1 = firstNotLatin1(ticked);
    if (!notLatin1.isNull()) {
        out.status = Status::NameNotLatin1;
        out.detail = notLatin1;
        out.about = QStringList{notLatin1};
        return out;
    }
    for (const QString &light : qAsConst(ticked)) {
        const QString name = light + QLatin1Char('_') + QString::number(in.saturation);
        if (name.toLatin1().size() >= CcmLimits::kNameSize || light.toLatin1().size() >= CcmLimits::kIlluminationSize) {
            out.status = Status::NameTooLong;
            out.detail = name;
            out.about = QStringList{light};
            out.tooLong = name;
            return out;
        }
    }
    // 2. Whose each kept matrix is, among the stored and the ticked lights; the stored
    // lights that stay, in order of their first kept matrix (a ticked light of the same
    // name stands for a stored one).
    QStringList universe;
    for (const CcmIlluminantRecord &stored : in.storedLights)
        addOnce(universe, text(stored.name, CcmLimits::kLightNameSize));
    for (const QString &light : qAsConst(ticked))
        addOnce(universe, light);
    QVector<QStringList> keptOwners;
    QStringList keptLights;
    for (const QString &whole : qAsConst(keptWhole)) {
        keptOwners.append(illuminationOwners(whole, universe, ccmMatrixLight));
        for (const QString &owner : qAsConst(keptOwners.last()))
            if (!ticked.contains(owner))
                addOnce(keptLights, owner);
    }
    // Two lights written under one illumination text could not be told apart.
    const QStringList written = ticked + keptLights;
    if (refusedSharing(out, written, ccmMatrixLight, keptOwners, keptIndex))
        return out;
    // A stored light written back keeps the name the file holds: none is renamed.
    if (refusedRenaming(out, in.storedLights, in.storedLightNames, keptLights))
        return out;
    // A kept matrix is written under the name the file holds, or not at all: a name its
    // field would cut (or hold as "?") is another name, perhaps another matrix's.
    if (refusedNamesNotHeld<CcmLimits::kNameSize>(out, keptNames, Status::MatrixNameNotHeld))
        return out;
    // Two matrices written under one name could not be told apart either: the lights
    // would reference one of them for both.
    {
        QMap<QString, QStringList> byField; // name field's text -> the names as the file holds them
        QStringList fields;
        const auto add = [&byField, &fields](const QString &whole) {
            const QString field = asField<CcmLimits::kNameSize>(whole);
            addOnce(fields, field);
            addOnce(byField[field], whole);
        };
        for (const QString &light : qAsConst(ticked))
            add(light + QLatin1Char('_') + QString::number(in.saturation));
        for (const QString &name : qAsConst(keptNames))
            add(name);
        for (const QString &field : qAsConst(fields))
            if (byField.value(field).size() > 1) {
                out.status = Status::NamesShareField;
                out.about = byField.value(field);
                out.detail = out.about.first();
                return out;
            }
    }
    // 3. New matrix list, each with the light it belongs to (none for a matrix no light owns).
    QStringList owner;
    QVector<bool> placed(kept.size(), false);
    for (const QString &light : qAsConst(ticked)) {
        for (int k = 0; k < kept.size(); ++k)
            if (!placed[k] && keptOwners[k] == QStringList{light}) {
                out.matrices.append(kept[k]);
                owner.append(light);
                placed[k] = true;
            }
        out.matrices.append(buildCcmMatrix(light, in.saturation, in.resultMatrices.value(light)));
        owner.append(light);
    }
    for (int k = 0; k < kept.size(); ++k)
        if (!placed[k]) {
            out.matrices.append(kept[k]);
            owner.append(keptOwners[k].size() == 1 ? keptOwners[k].first() : QString());
        }
    // 4. Light limit: the lights written and the illuminations of matrices no light owns.
    QStringList lights = written;
    for (int i = 0; i < out.matrices.size(); ++i)
        if (owner.at(i).isEmpty())
            addOnce(lights, text(out.matrices[i].illumination, CcmLimits::kIlluminationSize));
    if (lights.size() > kMaxLights) {
        out.status = Status::TooManyLights;
        out.about = lights;
        out.matrices.clear();
        return out;
    }
    // 5. A light's own matrices, by their names.
    const auto builtNames = [&out, &owner](const QString &light) {
        QStringList names;
        for (int i = 0; i < out.matrices.size(); ++i)
            if (owner.at(i) == light)
                names.append(text(out.matrices[i].name, CcmLimits::kNameSize));
        return names;
    };
    const auto refuse = [&out](const QString &light, const QStringList &names) {
        out.status = names.size() > kMaxNamesPerLight ? Status::TooManyNames : Status::NameTooLong;
        out.detail = light;
        out.about = QStringList{light};
        for (const QString &n : names)
            if (n.toLatin1().size() >= CcmLimits::kNameSize) {
                out.tooLong = n;
                break;
            }
        out.matrices.clear();
        out.lights.clear();
        return out;
    };
    // 6. A fresh entry per ticked result light.
    QVector<CcmIlluminantRecord> entries;
    for (const QString &light : qAsConst(ticked)) {
        CcmIlluminantRecord r{};
        const QStringList names = builtNames(light);
        if (!buildCcmIlluminant(&r, light, in.wbVectors.value(light), names))
            return refuse(light, names);
        r.gainSatCount = 4;
        const float gains[4] = {1, 4, 8, 16};
        const float sat[4] = {100, 100, 90, 50};
        std::memcpy(r.gains, gains, sizeof gains);
        std::memcpy(r.sat, sat, sizeof sat);
        entries.append(r);
    }
    // 7. The stored entries of the lights that stay, with their own gains and the matrix
    // names the file holds for them while those name matrices of the new list: whole
    // names, as the file holds both (every name written is held whole by now, so a
    // longer reference whose cut it is names another matrix).
    QSet<QString> matrixNames;
    for (const CcmMatrixRecord &m : qAsConst(out.matrices))
        matrixNames.insert(text(m.name, CcmLimits::kNameSize));
    for (const QString &light : qAsConst(keptLights)) {
        for (int j = 0; j < in.storedLights.size(); ++j) {
            const CcmIlluminantRecord &stored = in.storedLights.at(j);
            if (text(stored.name, CcmLimits::kLightNameSize) != light)
                continue;
            QStringList names;
            const QStringList wholeUsed = in.storedMatrixUsed.value(j);
            const int count = qBound(0, int(stored.matrixUsedCount), CcmLimits::kMatrixNames);
            for (int i = 0; i < count; ++i) {
                const QString used = wholeText(wholeUsed, i, text(stored.matrixUsed[i], CcmLimits::kNameSize));
                if (matrixNames.contains(used))
                    names.append(used);
            }
            if (names.isEmpty())
                names = builtNames(light);
            CcmIlluminantRecord r = stored;
            if (!buildCcmIlluminant(&r, light, cv::Mat(), names))
                return refuse(light, names);
            r.awbGain[0] = stored.awbGain[0];
            r.awbGain[1] = stored.awbGain[1];
            entries.append(r);
        }
    }
    out.lights = entries;
    return out;
}

// ---- lens shading --------------------------------------------------------------

QString lscXmlName(const LscTableRecord &t, const QString &illumination)
{
    return (illumination.isEmpty() ? text(t.illumination, LscLimits::kIlluminationSize) : illumination) + QLatin1Char('_')
           + QString::number(double(t.vignetting), 'g', 6);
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
// Writes the light's name, gains and "tableUsed" (names: at most kMaxNamesPerLight, each
// fitting its field).
void makeLscIlluminant(LscIlluminantRecord *r, const QString &light, bool grey, const cv::Mat &wbGain,
                       const QStringList &names)
{
    std::memset(r->name, 0, sizeof r->name);
    copyToField(r->name, light.toLatin1());
    r->wbGain[0] = 1.0f;
    r->wbGain[1] = 1.0f;
    if (!grey && !wbGain.empty() && wbGain.total() >= 2) {
        cv::Mat v;
        wbGain.reshape(1, 1).convertTo(v, CV_32F);
        r->wbGain[0] = v.at<float>(0, 0);
        r->wbGain[1] = v.at<float>(0, 1);
    }
    std::memset(r->tableUsed, 0, sizeof r->tableUsed);
    const int count = qMin(int(names.size()), kMaxNamesPerLight);
    for (int i = 0; i < count; ++i)
        copyToField(r->tableUsed[i], names.at(i).toLatin1());
    r->tableUsedCount = count;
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
    // 1. Chosen IQ tables, with their illumination and name as the file holds them.
    QVector<LscTableRecord> chosen;
    QStringList chosenWhole;
    QStringList chosenNames;
    QVector<int> chosenIndex;
    for (int k = 0; k < in.xmlTables.size() && k < in.xmlChoose.size(); ++k)
        if (in.xmlChoose.at(k)) {
            chosen.append(in.xmlTables.at(k));
            chosenIndex.append(k);
            chosenWhole.append(
                wholeText(in.xmlTableLights, k, text(in.xmlTables.at(k).illumination, LscLimits::kIlluminationSize)));
            chosenNames.append(wholeText(in.xmlTableNames, k, text(in.xmlTables.at(k).name, LscLimits::kNameSize)));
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
            out.about = QStringList{light};
            return out;
        }
    }
    // Every ticked light's name reads back from the file as it is: none is written as "?".
    const QString notLatin1 = firstNotLatin1(lights);
    if (!notLatin1.isNull()) {
        out.status = Status::NameNotLatin1;
        out.detail = notLatin1;
        out.about = QStringList{notLatin1};
        return out;
    }
    // Every ticked light's names fit their fields: none is written cut.
    const int nameLimit = lscLightNameLimit(in.width, in.height, in.vignetting);
    for (const QString &light : qAsConst(lights))
        if (light.toLatin1().size() > nameLimit) {
            out.status = Status::NameTooLong;
            out.detail = light;
            out.about = QStringList{light};
            out.nameLimit = nameLimit;
            return out;
        }
    // 2. Whose each chosen table is, among the stored and the ticked lights; the stored
    // lights that own one stay (a ticked light of the same name stands for a stored one).
    QStringList universe;
    for (const LscIlluminantRecord &stored : in.storedLights)
        addOnce(universe, text(stored.name, LscLimits::kLightNameSize));
    for (const QString &light : qAsConst(lights))
        addOnce(universe, light);
    QVector<QStringList> chosenOwners;
    QSet<QString> owning;
    for (const QString &whole : qAsConst(chosenWhole)) {
        chosenOwners.append(illuminationOwners(whole, universe, lscTableLight));
        for (const QString &owner : qAsConst(chosenOwners.last()))
            owning.insert(owner);
    }
    QStringList storedKept;
    for (const LscIlluminantRecord &stored : in.storedLights) {
        const QString name = text(stored.name, LscLimits::kLightNameSize);
        if (owning.contains(name) && !lights.contains(name))
            addOnce(storedKept, name);
    }
    // Two lights written under one illumination text could not be told apart.
    if (refusedSharing(out, lights + storedKept, lscTableLight, chosenOwners, chosenIndex))
        return out;
    // A stored light written back keeps the name the file holds: none is renamed.
    if (refusedRenaming(out, in.storedLights, in.storedLightNames, storedKept))
        return out;
    // So does a kept table: a name its field would cut (or hold as "?") is another name,
    // perhaps another table's, and its entry in the file would not be found under it.
    if (refusedNamesNotHeld<LscLimits::kNameSize>(out, chosenNames, Status::TableNameNotHeld))
        return out;
    // 3. Table list, each with the light it belongs to (none for a table no light owns).
    QStringList owner;
    QVector<bool> placed(chosen.size(), false);
    for (const QString &light : qAsConst(lights)) {
        for (int k = 0; k < chosen.size(); ++k)
            if (!placed[k] && chosenOwners[k] == QStringList{light}) {
                out.tables.append(chosen[k]);
                owner.append(light);
                placed[k] = true;
            }
        out.tables.append(makeLscTableRecord(in, light));
        owner.append(light);
    }
    for (int k = 0; k < chosen.size(); ++k)
        if (!placed[k]) {
            out.tables.append(chosen[k]);
            owner.append(chosenOwners[k].size() == 1 ? chosenOwners[k].first() : QString());
        }
    // 4. A light's own tables, named "<illumination>_<fall-off>", under the name as a
    // table's illumination field holds it (once the lights share no such text, one light's).
    const auto namesOf = [&out, &owner](const QString &light) {
        QStringList names;
        for (int i = 0; i < out.tables.size(); ++i)
            if (owner.at(i) == light)
                names.append(lscTableUsedName(out.tables[i]));
        return names;
    };
    const auto refuse = [&out](Status status, const QString &light) {
        out.status = status;
        out.detail = light;
        out.about = QStringList{light};
        out.tables.clear();
        out.lights.clear();
        return out;
    };
    // Every name a light's "tableUsed" holds names its table whole (a fall-off of 87.25
    // would be cut to "…_87.2").
    for (const QString &light : lights + storedKept) {
        const QStringList names = namesOf(light);
        if (names.size() > kMaxNamesPerLight)
            return refuse(Status::TooManyNames, light);
        for (const QString &name : names)
            if (name.toLatin1().size() >= LscLimits::kNameSize) {
                refuse(Status::ReferenceTooLong, light);
                out.tooLong = name;
                return out;
            }
    }
    // 5. Light list: new lights, then the IQ's lights that kept a table.
    for (const QString &light : qAsConst(lights)) {
        LscIlluminantRecord r{};
        makeLscIlluminant(&r, light, light == grey, in.wbGains.value(light), namesOf(light));
        r.gainVigCount = 4;
        const float gains[4] = {1, 4, 8, 16};
        const float vig[4] = {100, 100, 90, 70};
        std::memcpy(r.gains, gains, sizeof gains);
        std::memcpy(r.vig, vig, sizeof vig);
        out.lights.append(r);
    }
    for (const LscIlluminantRecord &stored : in.storedLights) {
        const QString name = text(stored.name, LscLimits::kLightNameSize);
        if (!storedKept.contains(name))
            continue;
        LscIlluminantRecord r = stored;
        makeLscIlluminant(&r, name, name == grey, cv::Mat(), namesOf(name));
        r.wbGain[0] = stored.wbGain[0];
        r.wbGain[1] = stored.wbGain[1];
        out.lights.append(r);
    }
    // 6. The grey light last.
    for (int i = 0; i < out.lights.size(); ++i)
        if (text(out.lights[i].name, LscLimits::kLightNameSize) == grey) {
            out.lights.append(out.lights.takeAt(i));
            break;
        }
    // 7. Light limit.
    if (out.lights.size() > kMaxLights) {
        QStringList written;
        for (const LscIlluminantRecord &r : qAsConst(out.lights))
            written.append(text(r.name, LscLimits::kLightNameSize));
        refuse(Status::TooManyLights, QString());
        out.detail.clear();
        out.about = written;
        return out;
    }
    // 8. Grey tables last, in their order.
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
