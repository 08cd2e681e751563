// The CCM and LSC result merges and the entries of the result selection.
#include "CalibMerge.h"
#include "SelectResult.h"

#include <QTest>

#include <cstring>

using namespace CalibMerge;

namespace {

CcmMatrixRecord storedMatrix(const char *name, const char *light, float saturation)
{
    CcmMatrixRecord r{};
    copyToField(r.name, QByteArray(name));
    copyToField(r.illumination, QByteArray(light));
    r.saturation = saturation;
    r.ccMatrix[0] = 9.0f;
    return r;
}

CcmIlluminantRecord storedLight(const char *name, float rGain)
{
    CcmIlluminantRecord r{};
    std::strcpy(r.name, name);
    r.awbGain[0] = rGain;
    r.awbGain[1] = 2.0f;
    r.gains[3] = 32.0f;
    r.sat[3] = 20.0f;
    return r;
}

QStringList names(const QVector<CcmMatrixRecord> &list)
{
    QStringList out;
    for (const CcmMatrixRecord &r : list)
        out << QString::fromLatin1(r.name);
    return out;
}

QStringList used(const CcmIlluminantRecord &r)
{
    QStringList out;
    for (int i = 0; i < r.matrixUsedCount; ++i)
        out << QString::fromLatin1(r.matrixUsed[i]);
    return out;
}

CcmInput ccmInput(const QStringList &lights, int saturation = 100)
{
    CcmInput in;
    in.resultLights = lights;
    in.saturation = saturation;
    for (const QString &l : lights) {
        in.resultMatrices.insert(l, cv::Mat::eye(3, 3, CV_32F));
        in.wbVectors.insert(l, (cv::Mat_<float>(1, 3) << 2.0f, 1.0f, 1.5f));
    }
    in.calibChoose = QVector<bool>(lights.size(), true);
    return in;
}

// A light's name goes into the fields cut, as the IQ file's records hold it.
LscTableRecord xmlTable(const char *light, float vignetting)
{
    LscTableRecord r{};
    std::snprintf(r.name, sizeof r.name, "1920x1080_%s_%g", light, double(vignetting));
    std::strcpy(r.resolution, "1920x1080");
    copyToField(r.illumination, QByteArray(light));
    r.vignetting = vignetting;
    r.samples[0][0] = 4000;
    return r;
}

LscIlluminantRecord lscStoredLight(const char *name)
{
    LscIlluminantRecord r{};
    std::strcpy(r.name, name);
    r.wbGain[0] = 1.7f;
    r.wbGain[1] = 1.3f;
    r.gains[3] = 64.0f;
    r.vig[3] = 40.0f;
    return r;
}

LscInput lscInput(const QStringList &lights, int vignetting = 100)
{
    LscInput in;
    in.calibLights = lights;
    in.vignetting = vignetting;
    in.width = 1920;
    in.height = 1080;
    for (int i = 0; i < 16; ++i) {
        in.sectX[i] = 120;
        in.sectY[i] = i % 2 ? 68 : 67;
    }
    for (const QString &l : lights) {
        LscChannelTables t;
        for (cv::Mat &m : t.tables)
            m = cv::Mat(17, 17, CV_16UC1, cv::Scalar(1500));
        in.tables.insert(l, t);
        in.wbGains.insert(l, (cv::Mat_<float>(1, 2) << 1.9f, 1.4f));
    }
    in.calibChoose = QVector<bool>(lights.size(), true);
    return in;
}

QStringList tableNames(const QVector<LscTableRecord> &list)
{
    QStringList out;
    for (const LscTableRecord &r : list)
        out << QString::fromLatin1(r.name);
    return out;
}

QStringList tableUsed(const LscIlluminantRecord &r)
{
    QStringList out;
    for (int i = 0; i < r.tableUsedCount; ++i)
        out << QString::fromLatin1(r.tableUsed[i]);
    return out;
}

// Every light's "tableUsed" is the list of the tables whose illumination reads as its name,
// and none is empty: no light names a table that is not written beside it.
void checkEveryLightNamesItsTables(const LscOutput &out)
{
    for (const LscIlluminantRecord &light : out.lights) {
        QStringList written;
        for (const LscTableRecord &t : out.tables)
            if (QString::fromLatin1(t.illumination) == lscTableLight(QString::fromLatin1(light.name)))
                written << lscTableUsedName(t);
        QVERIFY(!written.isEmpty());
        QCOMPARE(tableUsed(light), written);
    }
}

// Every light's "matrixUsed" names the matrices whose illumination reads as its name, by
// their names, and none is empty.
void checkEveryLightNamesItsMatrices(const CcmOutput &out)
{
    for (const CcmIlluminantRecord &light : out.lights) {
        QStringList written;
        for (const CcmMatrixRecord &m : out.matrices)
            if (QString::fromLatin1(m.illumination) == ccmMatrixLight(QString::fromLatin1(light.name)))
                written << QString::fromLatin1(m.name);
        QVERIFY(!written.isEmpty());
        QCOMPARE(used(light), written);
    }
}

// "light=name,name" for every light of a merge's output, in order.
QStringList lightsAndNames(const QVector<LscIlluminantRecord> &lights)
{
    QStringList out;
    for (const LscIlluminantRecord &r : lights)
        out << QString::fromLatin1(r.name) + QLatin1Char('=') + tableUsed(r).join(QLatin1Char(','));
    return out;
}

QStringList lightsAndNames(const QVector<CcmIlluminantRecord> &lights)
{
    QStringList out;
    for (const CcmIlluminantRecord &r : lights)
        out << QString::fromLatin1(r.name) + QLatin1Char('=') + used(r).join(QLatin1Char(','));
    return out;
}

// "1,0,1" as ticks.
QVector<bool> ticks(const QString &text)
{
    QVector<bool> out;
    for (const QString &t : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        out << (t == QLatin1String("1"));
    return out;
}

// Two lights that agree in their first 19 characters (and so in their first 22 but one).
const char *const kShopA = "Fluorescent_TL84_shop_A";
const char *const kShopB = "Fluorescent_TL84_shop_B";

} // namespace

class TestCalibMerge : public QObject
{
    Q_OBJECT

    LscOutput lscMergeOfRow();
    CcmOutput ccmMergeOfRow(const QStringList &matrixNames = QStringList());

private slots:
    void selectEntries();
    void ccmFirstSave();
    void ccmStoredAndNewOfOneLight();
    void ccmKeptStoredLightKeepsItsGains();
    void ccmRefusals_data();
    void ccmRefusals();
    void ccmForeignStoredName();
    void ccmLongStoredLightDropped_data();
    void ccmLongStoredLightDropped();
    void ccmWhiteBalanceWithoutGreen();
    void lscOnlyNewResults();
    void lscStoredAndNewOfOneLight();
    void lscKeptLightKeepsItsPairs();
    void lscGreyLast();
    void lscLongStoredLightDropped_data();
    void lscLongStoredLightDropped();
    void lscRefusals();
    void lscLightWithoutTablesWroteZeros_data();
    void lscLightWithoutTablesWroteZeros();
    void lscLongLightNameSavedCut_data();
    void lscLongLightNameSavedCut();
    void lightNameSavedAsQuestionMarks_data();
    void lscLightNameSavedAsQuestionMarks_data() { lightNameSavedAsQuestionMarks_data(); }
    void lscLightNameSavedAsQuestionMarks();
    void ccmLightNameSavedAsQuestionMarks_data() { lightNameSavedAsQuestionMarks_data(); }
    void ccmLightNameSavedAsQuestionMarks();
    void lscLightsMixedUnderTheCut_data();
    void lscLightsMixedUnderTheCut();
    void ccmLightsMixedUnderTheCut_data();
    void ccmLightsMixedUnderTheCut();
    void fullFieldTakenForOneLight_data();
    void fullFieldTakenForOneLight();
    void lscLongerLightsTablesTakenByAFullName_data();
    void lscLongerLightsTablesTakenByAFullName();
    void ccmLongerLightsMatricesTakenByAFullName_data();
    void ccmLongerLightsMatricesTakenByAFullName();
    void ccmMatricesSavedUnderOneName_data();
    void ccmMatricesSavedUnderOneName();
    void ccmReferencesComparedByTheirCut_data();
    void ccmReferencesComparedByTheirCut();
    void ccmReferenceNamedNoMatrix_data();
    void ccmReferenceNamedNoMatrix();
    void ccmLightLimitLeftOutAnOrphanMatrix_data();
    void ccmLightLimitLeftOutAnOrphanMatrix();
    void lscFallOffShownRounded_data();
    void lscFallOffShownRounded();
    void storedLightWrittenRenamed_data();
    void lscStoredLightWrittenRenamed_data() { storedLightWrittenRenamed_data(); }
    void lscStoredLightWrittenRenamed();
    void ccmStoredLightWrittenRenamed_data() { storedLightWrittenRenamed_data(); }
    void ccmStoredLightWrittenRenamed();
    void lscTablesSavedUnderOneName_data();
    void lscTablesSavedUnderOneName();
    void namesNotHeldText();
};

void TestCalibMerge::selectEntries()
{
    const SelectResultEntries e = buildSelectResultEntries({"A_100", "D65_100", "d65_90"}, {"D65_100", "D65_90"});
    QCOMPARE(e.xml.size(), 3);
    QVERIFY(e.xml[0].selected && !e.xml[0].inBothLists);
    QVERIFY(!e.xml[1].selected && e.xml[1].inBothLists);
    QVERIFY(e.xml[2].selected && !e.xml[2].inBothLists); // case matters
    QVERIFY(e.calib[0].selected && e.calib[0].inBothLists);
    QVERIFY(e.calib[1].selected && !e.calib[1].inBothLists);
    QCOMPARE(e.xmlPartner.value(1), 0);
    QCOMPARE(e.calibPartner.value(0), 1);
    QCOMPARE(e.calibPartner.value(1), -1);
    const SelectResultEntries none = buildSelectResultEntries({}, {"A_100"});
    QVERIFY(none.xml.isEmpty());
    QVERIFY(none.calib[0].selected);
}

void TestCalibMerge::ccmFirstSave()
{
    CcmInput in = ccmInput({"A", "D65", "TL84"});
    const CcmOutput out = mergeCcm(in);
    QCOMPARE(int(out.status), int(Status::Ok));
    QCOMPARE(names(out.matrices), (QStringList{"A_100", "D65_100", "TL84_100"}));
    QCOMPARE(out.lights.size(), 3);
    QCOMPARE(QByteArray(out.lights[1].name), QByteArray("D65"));
    QCOMPARE(used(out.lights[1]), QStringList{"D65_100"});
    QCOMPARE(out.lights[1].gainSatCount, uint16_t(4));
    QCOMPARE(out.lights[1].gains[3], 16.0f);
    QCOMPARE(out.lights[1].sat[3], 50.0f);
    QCOMPARE(out.lights[1].awbGain[0], 2.0f);
    QCOMPARE(out.lights[1].awbGain[1], 1.5f);
    QCOMPARE(out.matrices[0].ccMatrix[4], 1.0f);
}

void TestCalibMerge::ccmStoredAndNewOfOneLight()
{
    CcmInput in = ccmInput({"D65"}, 90);
    in.storedMatrices = {storedMatrix("A_100", "A", 100), storedMatrix("D65_100", "D65", 100)};
    in.storedLights = {storedLight("A", 1.1f), storedLight("D65", 1.9f)};
    in.xmlChoose = {false, true};
    const CcmOutput out = mergeCcm(in);
    QCOMPARE(names(out.matrices), (QStringList{"D65_100", "D65_90"}));
    QCOMPARE(out.lights.size(), 1); // A's matrix was not kept and A has no new result
    QCOMPARE(used(out.lights[0]), (QStringList{"D65_100", "D65_90"}));
    QCOMPARE(out.lights[0].gains[3], 16.0f); // a fresh entry
    QCOMPARE(out.lights[0].awbGain[0], 2.0f);
}

void TestCalibMerge::ccmKeptStoredLightKeepsItsGains()
{
    CcmInput in = ccmInput({"TL84"});
    in.storedMatrices = {storedMatrix("CWF_100", "CWF", 100), storedMatrix("A_100", "A", 100),
                         storedMatrix("CWF_74", "CWF", 74)};
    in.storedLights = {storedLight("A", 1.1f), storedLight("CWF", 1.6f)};
    in.xmlChoose = {true, true, true};
    const CcmOutput out = mergeCcm(in);
    QCOMPARE(names(out.matrices), (QStringList{"TL84_100", "CWF_100", "A_100", "CWF_74"}));
    QCOMPARE(out.lights.size(), 3);
    // Kept stored lights in order of first appearance among the kept matrices: CWF, A.
    QCOMPARE(QByteArray(out.lights[1].name), QByteArray("CWF"));
    QCOMPARE(out.lights[1].awbGain[0], 1.6f);
    QCOMPARE(out.lights[1].gains[3], 32.0f);
    QCOMPARE(used(out.lights[1]), (QStringList{"CWF_100", "CWF_74"}));
    QCOMPARE(QByteArray(out.lights[2].name), QByteArray("A"));
}

void TestCalibMerge::ccmRefusals_data()
{
    QTest::addColumn<int>("lights");
    QTest::addColumn<int>("storedOfOneLight");
    QTest::addColumn<bool>("tick");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("lastWithoutMatrix"); // the last result light has no matrix
    QTest::newRow("eight lights") << 8 << 0 << true << int(Status::TooManyLights) << false;
    QTest::newRow("six matrices of one light") << 1 << 5 << true << int(Status::TooManyNames) << false;
    QTest::newRow("nothing ticked") << 2 << 1 << false << int(Status::NothingSelected) << false;
    // Refused, not written as a matrix of zeros.
    QTest::newRow("a ticked light without its matrix") << 2 << 1 << true << int(Status::MissingLight) << true;
}

void TestCalibMerge::ccmRefusals()
{
    QFETCH(int, lights);
    QFETCH(int, storedOfOneLight);
    QFETCH(bool, tick);
    QFETCH(int, status);
    QFETCH(bool, lastWithoutMatrix);
    QStringList list;
    for (int i = 0; i < lights; ++i)
        list << QStringLiteral("L%1").arg(i);
    CcmInput in = ccmInput(list);
    if (lastWithoutMatrix)
        in.resultMatrices.remove(list.last());
    for (int k = 0; k < storedOfOneLight; ++k)
        in.storedMatrices.append(storedMatrix(qPrintable(QStringLiteral("L0_%1").arg(k)), "L0", float(10 + k)));
    in.xmlChoose = QVector<bool>(storedOfOneLight, tick);
    if (!tick)
        in.calibChoose.fill(false);
    const CcmOutput out = mergeCcm(in);
    QCOMPARE(int(out.status), status);
    QVERIFY(out.lights.isEmpty());
    if (lastWithoutMatrix) {
        QVERIFY(out.matrices.isEmpty());
        QCOMPARE(out.detail, list.last());
    }
}

void TestCalibMerge::ccmForeignStoredName()
{
    CcmInput in = ccmInput({});
    in.storedMatrices = {storedMatrix("daylight_special", "D65", 80)};
    in.storedLights = {storedLight("D65", 1.9f)};
    in.xmlChoose = {true};
    const CcmOutput out = mergeCcm(in);
    QCOMPARE(names(out.matrices), QStringList{"daylight_special"});
    // Its reference names its matrix, not "<illumination>_<saturation>" ("D65_80": no matrix).
    QCOMPARE(used(out.lights[0]), QStringList{"daylight_special"});
    CcmInput tooLong = ccmInput({QStringLiteral("A_VERY_LONG_LIGHT_NAME_XX")});
    QCOMPARE(int(mergeCcm(tooLong).status), int(Status::NameTooLong));
}

// A stored CCM light of more characters than a matrix's illumination field holds was left
// out of "aCcmCof" while its matrices were kept, with the status Ok. Its matrices are now
// found under its name cut to that field: it stays with its own gains and names its
// matrices by their names (built as "<illumination>_<saturation>", they named no matrix,
// and did not fit their field from 22 characters at a saturation of 100).
void TestCalibMerge::ccmLongStoredLightDropped_data()
{
    QTest::addColumn<QString>("light");
    QTest::addColumn<float>("saturation"); // of the stored matrix
    const QString name = QStringLiteral("DAYLIGHTFLUORESCENT6500KELVIN");
    QTest::newRow("20 characters") << name.left(20) << 100.0f;
    QTest::newRow("22 characters") << name.left(22) << 100.0f;
    QTest::newRow("23 characters") << name.left(23) << 100.0f;
    QTest::newRow("23 characters, saturation of one digit") << name.left(23) << 5.0f;
    QTest::newRow("27 characters, saturation of one digit") << name.left(27) << 5.0f;
}

void TestCalibMerge::ccmLongStoredLightDropped()
{
    QFETCH(QString, light);
    QFETCH(float, saturation);
    const QByteArray name = light.toLatin1();
    CcmInput in = ccmInput({QStringLiteral("D65")});
    in.storedMatrices = {storedMatrix("LONG", name.constData(), saturation), storedMatrix("A_100", "A", 100)};
    in.storedLights = {storedLight(name.constData(), 1.3f), storedLight("A", 1.1f)};
    in.xmlChoose = {true, true};
    const CcmOutput out = mergeCcm(in);
    QCOMPARE(int(out.status), int(Status::Ok));
    QCOMPARE(names(out.matrices), (QStringList{"D65_100", "LONG", "A_100"}));
    QCOMPARE(out.lights.size(), 3);
    QCOMPARE(QString::fromLatin1(out.lights[1].name), light);
    QCOMPARE(out.lights[1].awbGain[0], 1.3f);
    QCOMPARE(out.lights[1].gains[3], 32.0f);
    QCOMPARE(used(out.lights[1]), QStringList{"LONG"});
    QCOMPARE(QByteArray(out.lights[2].name), QByteArray("A"));
    checkEveryLightNamesItsMatrices(out);
}

void TestCalibMerge::ccmWhiteBalanceWithoutGreen()
{
    CcmIlluminantRecord r{};
    QVERIFY(buildCcmIlluminant(&r, "A", (cv::Mat_<float>(1, 3) << 2.0f, 0.0f, 1.0f), {"A_100"}));
    QCOMPARE(r.awbGain[0], 1.0f);
    QCOMPARE(r.awbGain[1], 1.0f);
    QVERIFY(buildCcmIlluminant(&r, "A", cv::Mat(), {"A_100"}));
    QCOMPARE(r.awbGain[0], 1.0f);
    QVERIFY(!buildCcmIlluminant(&r, "A", cv::Mat(), {"1", "2", "3", "4", "5", "6"}));
}

void TestCalibMerge::lscOnlyNewResults()
{
    LscInput in = lscInput({"CWF", "TL84"});
    in.xmlTables = {xmlTable("A", 100), xmlTable("D65", 100)};
    in.xmlChoose = {false, false};
    in.storedLights = {lscStoredLight("A"), lscStoredLight("D65")};
    const LscOutput out = mergeLsc(in);
    QCOMPARE(int(out.status), int(Status::Ok));
    QCOMPARE(tableNames(out.tables), (QStringList{"1920x1080_CWF_100", "1920x1080_TL84_100"}));
    QCOMPARE(out.lights.size(), 2);
    QCOMPARE(QByteArray(out.lights[0].name), QByteArray("CWF"));
    QCOMPARE(out.lights[0].wbGain[0], 1.9f);
    QCOMPARE(out.tables[0].samples[2][288], uint16_t(1500));
    QCOMPARE(out.tables[0].LscYSizeTbl[1], uint16_t(68));
    QCOMPARE(out.tables[0].LscXGradTbl[0], uint16_t(0)); // gradients are the writer's
}

void TestCalibMerge::lscStoredAndNewOfOneLight()
{
    LscInput in = lscInput({"D65"}, 70);
    in.xmlTables = {xmlTable("D65", 100)};
    in.xmlChoose = {true};
    in.storedLights = {lscStoredLight("D65")};
    QCOMPARE(lscXmlName(in.xmlTables[0]), QStringLiteral("D65_100"));
    const LscOutput out = mergeLsc(in);
    QCOMPARE(tableNames(out.tables), (QStringList{"1920x1080_D65_100", "1920x1080_D65_70"}));
    QCOMPARE(out.lights.size(), 1);
    QCOMPARE(tableUsed(out.lights[0]), (QStringList{"D65_100", "D65_70"}));
    QCOMPARE(out.lights[0].vig[3], 70.0f); // the defaults of a new light
    QCOMPARE(out.lights[0].gains[3], 16.0f);
}

void TestCalibMerge::lscKeptLightKeepsItsPairs()
{
    LscInput in = lscInput({"D65"});
    in.xmlTables = {xmlTable("A", 100), xmlTable("A", 50), xmlTable("D65", 100)};
    in.xmlChoose = {true, true, false};
    in.storedLights = {lscStoredLight("A"), lscStoredLight("D65")};
    const LscOutput out = mergeLsc(in);
    QCOMPARE(out.lights.size(), 2);
    QCOMPARE(QByteArray(out.lights[1].name), QByteArray("A"));
    QCOMPARE(out.lights[1].wbGain[0], 1.7f);
    QCOMPARE(out.lights[1].gains[3], 64.0f);
    QCOMPARE(out.lights[1].vig[3], 40.0f);
    QCOMPARE(tableUsed(out.lights[1]), (QStringList{"A_100", "A_50"}));
}

void TestCalibMerge::lscGreyLast()
{
    LscInput in = lscInput({"GRAY", "A"});
    const LscOutput out = mergeLsc(in);
    QCOMPARE(QByteArray(out.lights.last().name), QByteArray("GRAY"));
    QCOMPARE(out.lights.last().wbGain[0], 1.0f);
    QCOMPARE(QByteArray(out.tables.last().illumination), QByteArray("GRAY"));
    QCOMPARE(QByteArray(out.tables.first().illumination), QByteArray("A"));
}

// A stored LSC light of 20 to 27 characters was left out of "illAll" while its tables were
// kept, naming no light, with the status Ok: its name was compared whole with their
// illumination, which holds 19 characters. It now stays, with its own gains and curve, and
// names its tables as their illumination holds it.
void TestCalibMerge::lscLongStoredLightDropped_data()
{
    QTest::addColumn<QString>("light");
    const QString name = QStringLiteral("DAYLIGHTFLUORESCENT6500KELVIN");
    for (int n : {19, 20, 27})
        QTest::addRow("%d characters", n) << name.left(n);
}

void TestCalibMerge::lscLongStoredLightDropped()
{
    QFETCH(QString, light);
    const QByteArray name = light.toLatin1();
    LscInput in = lscInput({QStringLiteral("D65")});
    in.xmlTables = {xmlTable(name.constData(), 100), xmlTable("A", 100), xmlTable(name.constData(), 50)};
    in.xmlChoose = {true, true, true};
    in.storedLights = {lscStoredLight("A"), lscStoredLight(name.constData())};
    const LscOutput out = mergeLsc(in);
    QCOMPARE(int(out.status), int(Status::Ok));
    QCOMPARE(tableNames(out.tables), (QStringList{"1920x1080_D65_100", tableNames(in.xmlTables)[0], "1920x1080_A_100",
                                                  tableNames(in.xmlTables)[2]}));
    QCOMPARE(out.lights.size(), 3);
    QCOMPARE(QByteArray(out.lights[1].name), QByteArray("A"));
    const LscIlluminantRecord &stored = out.lights[2];
    QCOMPARE(QString::fromLatin1(stored.name), light);
    QCOMPARE(stored.wbGain[0], 1.7f);
    QCOMPARE(stored.gains[3], 64.0f);
    QCOMPARE(stored.vig[3], 40.0f);
    const QString field = light.left(19);
    QCOMPARE(tableUsed(stored), (QStringList{field + QStringLiteral("_100"), field + QStringLiteral("_50")}));
    checkEveryLightNamesItsTables(out);
}

void TestCalibMerge::lscRefusals()
{
    LscInput eight = lscInput({"L0", "L1", "L2", "L3", "L4", "L5", "L6", "L7"});
    QCOMPARE(int(mergeLsc(eight).status), int(Status::TooManyLights));
    LscInput six = lscInput({"A"});
    for (int v = 10; v < 60; v += 10)
        six.xmlTables.append(xmlTable("A", float(v)));
    six.xmlChoose = QVector<bool>(5, true);
    const LscOutput out = mergeLsc(six);
    QCOMPARE(int(out.status), int(Status::TooManyNames));
    QVERIFY(out.tables.isEmpty() && out.lights.isEmpty());
    LscInput none = lscInput({"A"});
    none.calibChoose = {false};
    QCOMPARE(int(mergeLsc(none).status), int(Status::NothingSelected));
}

// A ticked light without four 17 x 17 tables of its own is refused, naming it, and nothing
// is written (its tables were written as zeros, with the status Ok).
void TestCalibMerge::lscLightWithoutTablesWroteZeros_data()
{
    QTest::addColumn<int>("fault"); // 0 no tables, 1 one channel empty, 2 one channel 16 x 17
    QTest::newRow("light missing from the tables") << 0;
    QTest::newRow("one channel empty") << 1;
    QTest::newRow("one channel of another size") << 2;
}

void TestCalibMerge::lscLightWithoutTablesWroteZeros()
{
    QFETCH(int, fault);
    LscInput in = lscInput({"A", "D65"});
    if (fault == 0)
        in.tables.remove(QStringLiteral("D65"));
    else
        in.tables[QStringLiteral("D65")].tables[2] = fault == 1 ? cv::Mat() : cv::Mat(16, 17, CV_16UC1, cv::Scalar(1500));
    const LscOutput out = mergeLsc(in);
    QCOMPARE(int(out.status), int(Status::MissingLight));
    QCOMPARE(out.detail, QStringLiteral("D65"));
    QVERIFY(out.tables.isEmpty() && out.lights.isEmpty());
    // Not ticked, it is no refusal.
    in.calibChoose = {true, false};
    QCOMPARE(int(mergeLsc(in).status), int(Status::Ok));
}

// A light whose new table name "<width>x<height>_<light>_<fall-off>" does not fit its
// field is refused, naming it and the longest light name that fits, and nothing is
// written (it was written cut, under an illumination that no "tableUsed" named).
void TestCalibMerge::lscLongLightNameSavedCut_data()
{
    QTest::addColumn<QString>("light");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("vignetting");
    QTest::addColumn<int>("limit"); // the longest light name of that size and fall-off
    QTest::addColumn<bool>("fits");
    QTest::newRow("24 characters, 640x480") << QStringLiteral("DAYLIGHTFLUORESCENT6500K") << 640 << 480 << 100 << 12
                                            << false;
    QTest::newRow("12 characters, 640x480") << QStringLiteral("DAYLIGHTFLUO") << 640 << 480 << 100 << 12 << true;
    QTest::newRow("13 characters, 640x480") << QStringLiteral("DAYLIGHTFLUOR") << 640 << 480 << 100 << 12 << false;
    QTest::newRow("10 characters, 1920x1080") << QStringLiteral("DAYLIGHTFL") << 1920 << 1080 << 100 << 10 << true;
    QTest::newRow("11 characters, 1920x1080") << QStringLiteral("DAYLIGHTFLU") << 1920 << 1080 << 100 << 10 << false;
    QTest::newRow("14 characters, 640x480, fall-off 0") << QStringLiteral("DAYLIGHTFLUORE") << 640 << 480 << 0 << 14
                                                        << true;
    QTest::newRow("15 characters, 640x480, fall-off 0") << QStringLiteral("DAYLIGHTFLUORES") << 640 << 480 << 0 << 14
                                                        << false;
}

void TestCalibMerge::lscLongLightNameSavedCut()
{
    QFETCH(QString, light);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, vignetting);
    QFETCH(int, limit);
    QFETCH(bool, fits);
    QCOMPARE(lscLightNameLimit(width, height, vignetting), limit);
    LscInput in = lscInput({QStringLiteral("A"), light}, vignetting);
    in.width = width;
    in.height = height;
    in.xmlTables = {xmlTable("D65", 100)};
    in.xmlChoose = {true};
    in.storedLights = {lscStoredLight("D65")};
    const LscOutput out = mergeLsc(in);
    const QString resolution = QStringLiteral("%1x%2").arg(width).arg(height);
    const QString tableName = resolution + QLatin1Char('_') + light + QLatin1Char('_') + QString::number(vignetting);
    if (!fits) {
        QCOMPARE(int(out.status), int(Status::NameTooLong));
        QCOMPARE(out.detail, light);
        QCOMPARE(out.nameLimit, limit);
        QVERIFY(out.tables.isEmpty() && out.lights.isEmpty());
        return;
    }
    QCOMPARE(int(out.status), int(Status::Ok));
    QCOMPARE(tableNames(out.tables), (QStringList{resolution + QStringLiteral("_A_") + QString::number(vignetting),
                                                  tableName, QStringLiteral("1920x1080_D65_100")}));
    QCOMPARE(QString::fromLatin1(out.tables[1].illumination), light);
    QCOMPARE(out.lights.size(), 3);
    QCOMPARE(QString::fromLatin1(out.lights[1].name), light);
    QCOMPARE(tableUsed(out.lights[1]), QStringList{light + QLatin1Char('_') + QString::number(vignetting)});
}

// A light whose name has a character outside Latin-1 was written as "?" ("日光" as "??")
// and its "tableUsed" or "matrixUsed" looked up under the whole name, naming tables of
// another light. Such a light is refused, naming it, and nothing is written; any Latin-1
// name is written as it is, and every light names the tables and matrices written beside
// it.
void TestCalibMerge::lightNameSavedAsQuestionMarks_data()
{
    QTest::addColumn<QString>("light");
    QTest::addColumn<bool>("fits"); // the IQ file's text holds it
    QTest::newRow("ASCII") << QStringLiteral("D50") << true;
    QTest::newRow("Latin-1 letters") << QString::fromUtf8("Café") << true;
    QTest::newRow("the last Latin-1 character") << QString::fromUtf8("D\u00ff") << true;
    QTest::newRow("the first character past Latin-1") << QString::fromUtf8("D\u0100") << false;
    QTest::newRow("CJK") << QString::fromUtf8("日光") << false;
    QTest::newRow("outside the BMP") << QString::fromUtf8("D65😀") << false;
}

void TestCalibMerge::lscLightNameSavedAsQuestionMarks()
{
    QFETCH(QString, light);
    QFETCH(bool, fits);
    QCOMPARE(fitsIqText(light), fits);
    LscInput in = lscInput({QStringLiteral("A"), light});
    in.xmlTables = {xmlTable("D65", 100), xmlTable("A", 50)};
    in.xmlChoose = {true, true};
    in.storedLights = {lscStoredLight("D65"), lscStoredLight("A")};
    const LscOutput out = mergeLsc(in);
    if (!fits) {
        QCOMPARE(int(out.status), int(Status::NameNotLatin1));
        QCOMPARE(out.detail, light);
        QVERIFY(out.tables.isEmpty() && out.lights.isEmpty());
        return;
    }
    QCOMPARE(int(out.status), int(Status::Ok));
    QCOMPARE(tableNames(out.tables), (QStringList{QStringLiteral("1920x1080_A_50"), QStringLiteral("1920x1080_A_100"),
                                                  QStringLiteral("1920x1080_") + light + QStringLiteral("_100"),
                                                  QStringLiteral("1920x1080_D65_100")}));
    QCOMPARE(out.lights.size(), 3);
    QCOMPARE(QString::fromLatin1(out.lights[1].name), light);
    QCOMPARE(tableUsed(out.lights[1]), QStringList{light + QStringLiteral("_100")});
    checkEveryLightNamesItsTables(out);
}

void TestCalibMerge::ccmLightNameSavedAsQuestionMarks()
{
    QFETCH(QString, light);
    QFETCH(bool, fits);
    CcmInput in = ccmInput({QStringLiteral("A"), light});
    in.storedMatrices = {storedMatrix("D65_100", "D65", 100), storedMatrix("A_80", "A", 80)};
    in.storedLights = {storedLight("D65", 1.9f), storedLight("A", 1.1f)};
    in.xmlChoose = {true, true};
    const CcmOutput out = mergeCcm(in);
    if (!fits) {
        QCOMPARE(int(out.status), int(Status::NameNotLatin1));
        QCOMPARE(out.detail, light);
        QVERIFY(out.matrices.isEmpty() && out.lights.isEmpty());
        return;
    }
    QCOMPARE(int(out.status), int(Status::Ok));
    QCOMPARE(names(out.matrices), (QStringList{QStringLiteral("A_80"), QStringLiteral("A_100"),
                                               light + QStringLiteral("_100"), QStringLiteral("D65_100")}));
    QCOMPARE(out.lights.size(), 3);
    QCOMPARE(QString::fromLatin1(out.lights[1].name), light);
    QCOMPARE(used(out.lights[1]), QStringList{light + QStringLiteral("_100")});
    checkEveryLightNamesItsMatrices(out);
}

// Two lights that agree in the 19 characters a table's illumination holds were mixed up:
// each stored light took every table of the cut, both were written, and three tables each
// were refused as too many names of one light. A table now belongs to the light of its
// whole illumination, by the cut only where one light has it; a Save that would write two
// such lights is refused, naming both, and so is a "tableUsed" name its field would cut
// (a fall-off of 87.25 written as "…_87.2").
// The columns of an LSC merge's row (lscMergeOfRow).
void addLscMergeColumns()
{
    QTest::addColumn<QStringList>("stored");   // the IQ file's lights, as their records hold them
    QTest::addColumn<QStringList>("tables");   // "<illumination as the file holds it>@<fall-off>"
    QTest::addColumn<bool>("wholeInInput");    // the merge is given the file's whole illumination texts
    QTest::addColumn<QString>("choose");       // of the tables
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("expected"); // Ok: "light=tableUsed"; else the lights named
}

void TestCalibMerge::lscLightsMixedUnderTheCut_data()
{
    addLscMergeColumns();
    const QString a = QLatin1String(kShopA);
    const QString b = QLatin1String(kShopB);
    const QString cut = a.left(19);
    const QStringList two{a + "@100", b + "@70"};
    const int ok = int(Status::Ok);
    const int shared = int(Status::LightsShareField);
    QTest::newRow("whole-name tables, A's kept") << QStringList{a, b} << two << true << "1,0" << ok
                                                 << QStringList{"D65=D65_100", a + "=" + cut + "_100"};
    QTest::newRow("whole-name tables, B's kept") << QStringList{a, b} << two << true << "0,1" << ok
                                                 << QStringList{"D65=D65_100", b + "=" + cut + "_70"};
    QTest::newRow("whole-name tables, both kept") << QStringList{a, b} << two << true << "1,1" << shared
                                                  << QStringList{a, b};
    QTest::newRow("cut tables, one kept") << QStringList{a, b} << QStringList{cut + "@100", cut + "@70"} << false
                                          << "1,0" << shared << QStringList{a, b};
    QTest::newRow("cut table of one light alone") << QStringList{a, "A"} << QStringList{cut + "@100", "A@100"}
                                                  << false << "1,1" << ok
                                                  << QStringList{"D65=D65_100", a + "=" + cut + "_100", "A=A_100"};
    QStringList three;
    for (const QString &light : {a, b})
        for (const char *v : {"100", "70", "50"})
            three << light + "@" + v;
    QTest::newRow("three tables each") << QStringList{a, b} << three << true << "1,1,1,1,1,1" << shared
                                       << QStringList{a, b};
    QTest::newRow("fall-off 87.25 under 19 characters") << QStringList{a} << QStringList{a + "@87.25"} << true << "1"
                                                        << int(Status::ReferenceTooLong) << QStringList{a};
    // A light's name field holds 27 characters: a longer name in the file is the light of
    // that field's text, whose tables are those of the whole name.
    const QString thirty = a + QStringLiteral("_nr_7_x");
    QTest::newRow("a stored name longer than a light's field")
        << QStringList{thirty.left(27)} << QStringList{thirty + "@100"} << true << "1" << ok
        << QStringList{"D65=D65_100", thirty.left(27) + "=" + cut + "_100"};
    const QString eighteen = a.left(18);
    QTest::newRow("fall-off 87.25 under 18 characters")
        << QStringList{eighteen} << QStringList{eighteen + "@87.25"} << true << "1" << ok
        << QStringList{"D65=D65_100", eighteen + "=" + eighteen + "_87.25"};
}

void TestCalibMerge::lscLightsMixedUnderTheCut()
{
    lscMergeOfRow();
}

// The LSC merge of a row of lscLightsMixedUnderTheCut_data's columns, checked against its
// status and lights; returns the output.
LscOutput TestCalibMerge::lscMergeOfRow()
{
    QFETCH(QStringList, stored);
    QFETCH(QStringList, tables);
    QFETCH(bool, wholeInInput);
    QFETCH(QString, choose);
    QFETCH(int, status);
    QFETCH(QStringList, expected);
    LscInput in = lscInput({QStringLiteral("D65")});
    for (const QString &light : stored)
        in.storedLights.append(lscStoredLight(light.toLatin1().constData()));
    for (const QString &table : tables) {
        const QString light = table.section(QLatin1Char('@'), 0, 0);
        in.xmlTables.append(xmlTable(light.toLatin1().constData(), table.section(QLatin1Char('@'), 1).toFloat()));
        if (wholeInInput)
            in.xmlTableLights.append(light);
    }
    in.xmlChoose = ticks(choose);
    const LscOutput out = mergeLsc(in);
    [&] {
        QCOMPARE(int(out.status), status);
        if (status != int(Status::Ok)) {
            QCOMPARE(out.about, expected);
            QCOMPARE(out.detail, expected.first());
            QVERIFY(out.tables.isEmpty() && out.lights.isEmpty());
            if (status == int(Status::ReferenceTooLong))
                QCOMPARE(out.tooLong, QLatin1String(kShopA).left(19) + QStringLiteral("_87.25"));
            return;
        }
        QCOMPARE(lightsAndNames(out.lights), expected);
    }();
    return out;
}

// The same for CCM matrices, whose illumination holds 22 characters. A stored light that
// shares a ticked light's cut was written with the ticked light's matrices and the ticked
// light with its; a stored light of 22 to 27 characters blocked every Save at a two-digit
// saturation ("<illumination>_<saturation>" does not fit a name). A kept stored light now
// keeps the matrix names the file holds for it while they name matrices of the new list.
// The columns of a CCM merge's row (ccmMergeOfRow).
void addCcmMergeColumns()
{
    QTest::addColumn<QStringList>("stored");   // "<light>=<matrixUsed as the file holds it>"
    QTest::addColumn<QStringList>("matrices"); // "<name>@<illumination as the file holds it>@<saturation>"
    QTest::addColumn<bool>("wholeInInput");
    QTest::addColumn<QString>("choose");
    QTest::addColumn<QString>("ticked");
    QTest::addColumn<int>("saturation");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("expected"); // Ok: "light=matrixUsed"; else the lights named
}

void TestCalibMerge::ccmLightsMixedUnderTheCut_data()
{
    addCcmMergeColumns();
    const QString a = QLatin1String(kShopA) + QStringLiteral("_day");    // 27 characters
    const QString b = QLatin1String(kShopB) + QStringLiteral("_day");
    const QString cut = a.left(22);
    const int ok = int(Status::Ok);
    const int shared = int(Status::LightsShareField);
    const QStringList two{"SHOP_A_90@" + a + "@90", "SHOP_B_90@" + b + "@90"};
    QTest::newRow("whole-name matrices, A's kept")
        << QStringList{a + "=SHOP_A_90", b + "=SHOP_B_90"} << two << true << "1,0" << "D65" << 90 << ok
        << QStringList{"D65=D65_90", a + "=SHOP_A_90"};
    QTest::newRow("whole-name matrices, both kept")
        << QStringList{a + "=SHOP_A_90", b + "=SHOP_B_90"} << two << true << "1,1" << "D65" << 90 << shared
        << QStringList{a, b};
    QTest::newRow("cut matrices, one kept")
        << QStringList{a + "=SHOP_A_90", b + "=SHOP_B_90"}
        << QStringList{"SHOP_A_90@" + cut + "@90", "SHOP_B_90@" + cut + "@90"} << false << "1,0" << "D65" << 90
        << shared << QStringList{a, b};
    // A ticked light of 22 characters (a one-digit saturation leaves room for its names).
    QTest::newRow("stored light sharing a ticked light's cut, its matrix kept")
        << QStringList{a + "=SHOP_A_90"} << QStringList{"SHOP_A_90@" + a + "@90"} << true << "1" << cut << 5
        << shared << QStringList{cut, a};
    QTest::newRow("stored light sharing a ticked light's cut, its matrix not kept")
        << QStringList{a + "=SHOP_A_90", "A=A_100"} << QStringList{"SHOP_A_90@" + a + "@90", "A_100@A@100"} << true
        << "0,1" << cut << 5 << ok << QStringList{cut + "=" + cut + "_5", "A=A_100"};
    QTest::newRow("27 characters at saturation 90 keep their names")
        << QStringList{a + "=SHOP_A_90,SHOP_A_50", "A=A_100"}
        << QStringList{"SHOP_A_90@" + a + "@90", "SHOP_A_50@" + a + "@50", "A_100@A@100"} << true << "1,0,1"
        << "D65" << 90 << ok << QStringList{"D65=D65_90", a + "=SHOP_A_90", "A=A_100"};
    const QString twentyThree = a.left(23);
    QTest::newRow("23 characters at saturation 90 keep their names")
        << QStringList{twentyThree + "=LONG_90"} << QStringList{"LONG_90@" + twentyThree.left(22) + "@90"} << false
        << "1" << "D65" << 90 << ok << QStringList{"D65=D65_90", twentyThree + "=LONG_90"};
}

void TestCalibMerge::ccmLightsMixedUnderTheCut()
{
    ccmMergeOfRow();
}

// The CCM merge of a row of ccmLightsMixedUnderTheCut_data's columns, the matrices' names
// as the file holds them given apart, checked against its status and lights; returns the
// output.
CcmOutput TestCalibMerge::ccmMergeOfRow(const QStringList &matrixNames)
{
    QFETCH(QStringList, stored);
    QFETCH(QStringList, matrices);
    QFETCH(bool, wholeInInput);
    QFETCH(QString, choose);
    QFETCH(QString, ticked);
    QFETCH(int, saturation);
    QFETCH(int, status);
    QFETCH(QStringList, expected);
    CcmInput in = ccmInput({ticked}, saturation);
    for (const QString &entry : stored) {
        CcmIlluminantRecord r = storedLight(entry.section(QLatin1Char('='), 0, 0).toLatin1().constData(), 1.3f);
        const QStringList refs = entry.section(QLatin1Char('='), 1).split(QLatin1Char(','));
        for (int i = 0; i < refs.size(); ++i)
            copyToField(r.matrixUsed[i], refs[i].toLatin1());
        r.matrixUsedCount = refs.size();
        in.storedLights.append(r);
        in.storedMatrixUsed.append(refs);
    }
    for (const QString &m : matrices) {
        const QStringList parts = m.split(QLatin1Char('@'));
        in.storedMatrices.append(
            storedMatrix(parts[0].toLatin1().constData(), parts[1].toLatin1().constData(), parts[2].toFloat()));
        if (wholeInInput)
            in.storedMatrixLights.append(parts[1]);
    }
    in.xmlChoose = ticks(choose);
    in.storedMatrixNames = matrixNames;
    const CcmOutput out = mergeCcm(in);
    [&] {
        QCOMPARE(int(out.status), status);
        if (status != int(Status::Ok)) {
            QCOMPARE(out.about, expected);
            QVERIFY(out.matrices.isEmpty() && out.lights.isEmpty());
            return;
        }
        QCOMPARE(lightsAndNames(out.lights), expected);
        for (const CcmIlluminantRecord &light : out.lights)
            if (QString::fromLatin1(light.name) != ticked) {
                QCOMPARE(light.awbGain[0], 1.3f); // the stored entry, not a fresh one
                QCOMPARE(light.gains[3], 32.0f);
            }
    }();
    return out;
}

// A text that fills a table's or matrix's illumination field may be a longer name's cut as
// well as a whole name: it went to the light of that name alone, which took the longer
// light's entries. It now belongs to both.
void TestCalibMerge::fullFieldTakenForOneLight_data()
{
    QTest::addColumn<QString>("illumination"); // as the file holds it
    QTest::addColumn<QStringList>("lights");
    QTest::addColumn<bool>("ccm");             // else LSC
    QTest::addColumn<QStringList>("owners");
    const QString full = QStringLiteral("Fluorescent_TL84_A1");      // 19 characters
    const QString warm = full + QStringLiteral("_warm");
    const QString cool = full + QStringLiteral("_cool");
    const QString fullCcm = QStringLiteral("Fluorescent_TL84_A1_xy"); // 22 characters
    QTest::newRow("shorter than the field: the whole name only")
        << QStringLiteral("TL84") << QStringList{"TL84", "TL84_warm"} << false << QStringList{"TL84"};
    QTest::newRow("filling the field: its light and the longer one")
        << full << QStringList{"D65", full, warm} << false << QStringList{full, warm};
    QTest::newRow("filling the field: every longer light, in order")
        << full << QStringList{cool, "D65", full, warm} << false << QStringList{cool, full, warm};
    QTest::newRow("filling the field, no light of the name: the longer ones")
        << full << QStringList{warm, cool} << false << QStringList{warm, cool};
    QTest::newRow("longer than the field: the light of that name")
        << warm << QStringList{full, warm, cool} << false << QStringList{warm};
    QTest::newRow("filling the field of no light") << full << QStringList{"D65", "A"} << false << QStringList();
    QTest::newRow("CCM, filling the field: its light and the longer one")
        << fullCcm << QStringList{fullCcm, fullCcm + QStringLiteral("_w")} << true
        << QStringList{fullCcm, fullCcm + QStringLiteral("_w")};
    QTest::newRow("CCM, 19 characters: the whole name only")
        << full << QStringList{full, warm} << true << QStringList{full};
    // The load names the lights as the file holds them: a name beyond Latin-1 is matched
    // whole, not only through the field's lossy text, which turns the omega into "?".
    const QString omega = QStringLiteral("Lumi\u00e8re_\u03a9mega_A");
    const QString omegaRecord = QStringLiteral("Lumi\u00e8re_?mega_A");
    QTest::newRow("beyond Latin-1, the file's whole name") << omega << QStringList{"D65", omega} << false
                                                          << QStringList{omega};
    QTest::newRow("beyond Latin-1, the record's text") << omega << QStringList{"D65", omegaRecord} << false
                                                       << QStringList{omegaRecord};
    QTest::newRow("CCM, beyond Latin-1, the file's whole name") << omega << QStringList{omega} << true
                                                               << QStringList{omega};
}

void TestCalibMerge::fullFieldTakenForOneLight()
{
    QFETCH(QString, illumination);
    QFETCH(QStringList, lights);
    QFETCH(bool, ccm);
    QFETCH(QStringList, owners);
    QCOMPARE(illuminationOwners(illumination, lights, ccm ? ccmMatrixLight : lscTableLight), owners);
}

// A light of 19 characters beside a longer light whose first 19 characters it is, both
// tables' illumination those 19 characters (all a writer of the field writes): the short
// light took both tables and the long one was dropped, with the status Ok. Each table is
// now either light's, and a Save that keeps one is refused, naming both (all three where
// three share it) and the tables that may be any of theirs.
void TestCalibMerge::lscLongerLightsTablesTakenByAFullName_data()
{
    addLscMergeColumns();
    QTest::addColumn<QVector<int>>("untold");
    const QString full = QStringLiteral("Fluorescent_TL84_A1");
    const QString warm = full + QStringLiteral("_warm");
    const QString cool = full + QStringLiteral("_cool");
    const QStringList cutTables{full + "@70", full + "@100"};
    const int shared = int(Status::LightsShareField);
    QTest::newRow("both tables kept") << QStringList{full, warm} << cutTables << true << "1,1" << shared
                                      << QStringList{full, warm} << QVector<int>{0, 1};
    QTest::newRow("the short light's table kept") << QStringList{full, warm} << cutTables << true << "1,0"
                                                  << shared << QStringList{full, warm} << QVector<int>{0};
    QTest::newRow("the long light's table kept") << QStringList{full, warm} << cutTables << true << "0,1"
                                                 << shared << QStringList{full, warm} << QVector<int>{1};
    QTest::newRow("three lights") << QStringList{cool, full, warm} << cutTables << true << "1,1" << shared
                                  << QStringList{cool, full, warm} << QVector<int>{0, 1};
    QTest::newRow("the long light's table under its whole name, kept alone")
        << QStringList{full, warm} << QStringList{full + "@70", warm + "@100"} << true << "0,1" << int(Status::Ok)
        << QStringList{"D65=D65_100", warm + "=" + full + "_100"} << QVector<int>();
    QTest::newRow("the long light's table under its whole name, both kept")
        << QStringList{full, warm} << QStringList{full + "@70", warm + "@100"} << true << "1,1" << shared
        << QStringList{full, warm} << QVector<int>{0};
    QTest::newRow("neither table kept") << QStringList{full, warm} << cutTables << true << "0,0" << int(Status::Ok)
                                        << QStringList{"D65=D65_100"} << QVector<int>();
}

void TestCalibMerge::lscLongerLightsTablesTakenByAFullName()
{
    QFETCH(QVector<int>, untold);
    const LscOutput out = lscMergeOfRow();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(out.untold, untold);
}

// The same at the 22 characters of a matrix's illumination: the long light was dropped and
// its matrix stayed with no light naming it.
void TestCalibMerge::ccmLongerLightsMatricesTakenByAFullName_data()
{
    addCcmMergeColumns();
    QTest::addColumn<QVector<int>>("untold");
    const QString full = QStringLiteral("Fluorescent_TL84_A1_xy");
    const QString warm = full + QStringLiteral("_warm");
    const QString cool = full + QStringLiteral("_cool");
    const QStringList stored{full + "=A1_70", warm + "=A1_WARM_100"};
    const QStringList cutMatrices{"A1_70@" + full + "@70", "A1_WARM_100@" + full + "@100"};
    const int shared = int(Status::LightsShareField);
    QTest::newRow("both matrices kept") << stored << cutMatrices << true << "1,1" << "D65" << 100 << shared
                                        << QStringList{full, warm} << QVector<int>{0, 1};
    QTest::newRow("the long light's matrix kept") << stored << cutMatrices << true << "0,1" << "D65" << 100 << shared
                                                  << QStringList{full, warm} << QVector<int>{1};
    QTest::newRow("three lights") << QStringList{cool + "=A1_COOL_90"} + stored << cutMatrices << true << "1,0"
                                  << "D65" << 100 << shared << QStringList{cool, full, warm} << QVector<int>{0};
    QTest::newRow("the long light's matrix under its whole name, kept alone")
        << stored << QStringList{"A1_70@" + full + "@70", "A1_WARM_100@" + warm + "@100"} << true << "0,1" << "D65"
        << 100 << int(Status::Ok) << QStringList{"D65=D65_100", warm + "=A1_WARM_100"} << QVector<int>();
}

void TestCalibMerge::ccmLongerLightsMatricesTakenByAFullName()
{
    QFETCH(QVector<int>, untold);
    const CcmOutput out = ccmMergeOfRow();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(out.untold, untold);
}

// Two matrices whose names agree in the 24 characters a name holds were written under one
// name, and both lights referenced it. A Save that would write either is refused, naming
// each that would be cut as the file holds it.
void TestCalibMerge::ccmMatricesSavedUnderOneName_data()
{
    addCcmMergeColumns();
    QTest::addColumn<QStringList>("names"); // the matrices' names as the file holds them
    const QString one = QStringLiteral("D65_saturation_variant_one_100");
    const QString two = QStringLiteral("D65_saturation_variant_one_50");
    const QString cut = one.left(24);
    const QStringList stored{"D65=" + cut, "CWF=" + cut};
    const QStringList matrices{cut + "@D65@100", cut + "@CWF@50"};
    // Each would be written cut: the one kept alone too.
    const int clash = int(Status::MatrixNameNotHeld);
    QTest::newRow("both kept") << stored << matrices << true << "1,1" << "A" << 100 << clash << QStringList{one, two}
                               << QStringList{one, two};
    QTest::newRow("one kept") << stored << matrices << true << "1,0" << "A" << 100 << clash << QStringList{one}
                              << QStringList{one, two};
    // "ABCDEFGHIJKLMNOPQRST_100" is the new matrix's name and the stored one's first 24.
    const QString light = QStringLiteral("ABCDEFGHIJKLMNOPQRST");
    QTest::newRow("a new matrix's name") << QStringList{"D65=" + light + "_100"}
                                         << QStringList{light + "_100@D65@100"} << true << "1" << light << 100 << clash
                                         << QStringList{light + "_100_old"} << QStringList{light + "_100_old"};
    QTest::newRow("the same name twice") << QStringList{"D65=D65_100", "CWF=D65_100"}
                                         << QStringList{"D65_100@D65@100", "D65_100@CWF@100"} << true << "1,1" << "A"
                                         << 100 << int(Status::Ok)
                                         << QStringList{"A=A_100", "D65=D65_100", "CWF=D65_100"}
                                         << QStringList{"D65_100", "D65_100"};
}

void TestCalibMerge::ccmMatricesSavedUnderOneName()
{
    QFETCH(QStringList, names);
    ccmMergeOfRow(names);
}

// Matrices "Fluorescent_shop_matrix_A1" (light A) and "…_A2" (light CWF, beside CWF_100),
// "…_A2" unticked: A's matrix was written as "Fluorescent_shop_matrix_" and CWF kept that
// reference, using A's matrix. A kept name its field would cut (or hold as "?") is refused;
// a reference names the matrix of its whole name only; names that fit keep their rules.
void TestCalibMerge::ccmReferencesComparedByTheirCut_data()
{
    addCcmMergeColumns();
    QTest::addColumn<QStringList>("names"); // the matrices' names as the file holds them
    const QString a1 = QStringLiteral("Fluorescent_shop_matrix_A1"); // 26 characters
    const QString a2 = QStringLiteral("Fluorescent_shop_matrix_A2");
    const QString cut = a1.left(24);
    const int ok = int(Status::Ok);
    const int notHeld = int(Status::MatrixNameNotHeld);
    const QStringList stored{"A=" + a1, "CWF=" + a2 + ",CWF_100"};
    const QStringList matrices{cut + "@A@100", cut + "@CWF@100", "CWF_100@CWF@100"};
    const QStringList names{a1, a2, "CWF_100"};
    QTest::newRow("26 characters kept, its twin unticked")
        << stored << matrices << true << "1,0,1" << "D65" << 100 << notHeld << QStringList{a1} << names;
    QTest::newRow("26 characters, both kept") << stored << matrices << true << "1,1,1" << "D65" << 100 << notHeld
                                              << QStringList{a1, a2} << names;
    QTest::newRow("25 characters kept") << QStringList{"A=" + a1.left(25)} << QStringList{cut + "@A@100"} << true
                                        << "1" << "D65" << 100 << notHeld << QStringList{a1.left(25)}
                                        << QStringList{a1.left(25)};
    QTest::newRow("not Latin-1 kept") << QStringList{QStringLiteral("A=A_\u03a9_100")}
                                      << QStringList{"A_?_100@A@100"} << true << "1" << "D65" << 100 << notHeld
                                      << QStringList{QStringLiteral("A_\u03a9_100")}
                                      << QStringList{QStringLiteral("A_\u03a9_100")};
    QTest::newRow("26 characters, both unticked")
        << stored << matrices << true << "0,0,1" << "D65" << 100 << ok
        << QStringList{"D65=D65_100", "CWF=CWF_100"} << names;
    // A's matrix is named with the 24 characters that CWF's reference is cut to.
    QTest::newRow("24 characters kept, a reference of 26 whose cut it is")
        << QStringList{"A=" + cut, "CWF=" + a2 + ",CWF_100"} << matrices << true << "1,0,1" << "D65" << 100 << ok
        << QStringList{"D65=D65_100", "A=" + cut, "CWF=CWF_100"} << QStringList{cut, a2, "CWF_100"};
    QTest::newRow("24 characters kept, the reference of 26 its only one")
        << QStringList{"A=" + cut, "CWF=" + a2} << QStringList{cut + "@A@100", cut + "@CWF@100", "cwf_cool@CWF@50"}
        << true << "1,0,1" << "D65" << 100 << ok << QStringList{"D65=D65_100", "A=" + cut, "CWF=cwf_cool"}
        << QStringList{cut, a2, "cwf_cool"};
    QTest::newRow("24 characters kept, named whole") << QStringList{"A=" + cut, "CWF=" + cut + ",CWF_100"} << matrices
                                                     << true << "1,0,1" << "D65" << 100 << ok
                                                     << QStringList{"D65=D65_100", "A=" + cut, "CWF=" + cut + ",CWF_100"}
                                                     << QStringList{cut, a2, "CWF_100"};
}

void TestCalibMerge::ccmReferencesComparedByTheirCut()
{
    QFETCH(QStringList, names);
    ccmMergeOfRow(names);
}

// A kept CCM light whose "matrixUsed" named only unticked matrices got a name built from
// its illumination ("CWF_50") that named no matrix, its kept matrix being "cwf_cool". It
// now names its matrices by their names.
void TestCalibMerge::ccmReferenceNamedNoMatrix_data()
{
    addCcmMergeColumns();
    const QStringList stored{"CWF=CWF_100", "A=A_100"};
    const QStringList matrices{"CWF_100@CWF@100", "cwf_cool@CWF@50", "A_100@A@100"};
    QTest::newRow("its matrices unticked") << stored << matrices << true << "0,1,1" << "D65" << 100
                                           << int(Status::Ok) << QStringList{"D65=D65_100", "CWF=cwf_cool", "A=A_100"};
    QTest::newRow("a ticked light's kept matrix") << stored << matrices << true << "0,1,0" << "CWF" << 90
                                                  << int(Status::Ok) << QStringList{"CWF=cwf_cool,CWF_90"};
}

void TestCalibMerge::ccmReferenceNamedNoMatrix()
{
    ccmMergeOfRow();
}

// Seven ticked lights and a kept matrix that no light owns: the matrix's illumination is
// an eighth light of the block.
void TestCalibMerge::ccmLightLimitLeftOutAnOrphanMatrix_data()
{
    QTest::addColumn<int>("ticked");
    QTest::addColumn<int>("status");
    QTest::newRow("seven lights and an orphan") << 7 << int(Status::TooManyLights);
    QTest::newRow("six lights and an orphan") << 6 << int(Status::Ok);
}

void TestCalibMerge::ccmLightLimitLeftOutAnOrphanMatrix()
{
    QFETCH(int, ticked);
    QFETCH(int, status);
    QStringList lights;
    for (int i = 0; i < ticked; ++i)
        lights << QStringLiteral("L%1").arg(i);
    CcmInput in = ccmInput(lights);
    in.storedMatrices = {storedMatrix("ORPHAN_100", "ORPHAN", 100)};
    in.xmlChoose = {true};
    const CcmOutput out = mergeCcm(in);
    QCOMPARE(int(out.status), status);
    if (status == int(Status::Ok)) {
        QCOMPARE(out.lights.size(), ticked);
        QCOMPARE(names(out.matrices).last(), QStringLiteral("ORPHAN_100"));
        return;
    }
    QCOMPARE(out.about, lights + QStringList{"ORPHAN"});
    QVERIFY(out.matrices.isEmpty() && out.lights.isEmpty());
}

// A table of fall-off 87.25 was offered (and named as removed) as "…_87", a table no light
// names: the selection names a table as "tableUsed" does.
void TestCalibMerge::lscFallOffShownRounded_data()
{
    QTest::addColumn<float>("vignetting");
    QTest::addColumn<QString>("name");
    QTest::newRow("87.25") << 87.25f << QStringLiteral("D50_87.25");
    QTest::newRow("87.5") << 87.5f << QStringLiteral("D50_87.5");
    QTest::newRow("100") << 100.0f << QStringLiteral("D50_100");
    QTest::newRow("0") << 0.0f << QStringLiteral("D50_0");
}

void TestCalibMerge::lscFallOffShownRounded()
{
    QFETCH(float, vignetting);
    QFETCH(QString, name);
    const LscTableRecord table = xmlTable("D50", vignetting);
    QCOMPARE(lscXmlName(table), name);
    QCOMPARE(lscXmlName(table, QStringLiteral("D50")), name);
    QCOMPARE(lscTableUsedName(table), name);
}

// A stored light whose name in the IQ file its record cuts (a light's name holds 27
// characters) or turns to "?" (characters beyond Latin-1) was written back under the
// record's text, and two such lights of one text were both written under it, each naming
// both lights' entries. A kept one is now refused, named as the file names it; one whose
// entries are all unticked leaves the file.
void TestCalibMerge::storedLightWrittenRenamed_data()
{
    QTest::addColumn<QStringList>("stored");   // the IQ file's lights as it names them, one entry each
    QTest::addColumn<QString>("choose");       // of their entries
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("expected"); // Ok: the lights written; else the lights named
    const QString thirty = QStringLiteral("Fluorescent_TL84_shop_extra_30");
    const QString thirtyOther = QStringLiteral("Fluorescent_TL84_shop_extra_31");
    const QString omega = QStringLiteral("Lumi\u00e8re_\u03a9mega_A");
    const QString psi = QStringLiteral("Lumi\u00e8re_\u03a8mega_A");
    const int ok = int(Status::Ok);
    const int renamed = int(Status::StoredNameNotHeld);
    QTest::newRow("longer than the field, kept") << QStringList{"CWF", thirty} << "1,1" << renamed
                                                 << QStringList{thirty};
    QTest::newRow("not Latin-1, kept") << QStringList{omega, "CWF"} << "1,1" << renamed << QStringList{omega};
    QTest::newRow("both, kept") << QStringList{omega, thirty} << "1,1" << renamed << QStringList{omega, thirty};
    QTest::newRow("two alike past the field, one kept") << QStringList{thirty, thirtyOther} << "1,0" << renamed
                                                        << QStringList{thirty, thirtyOther};
    QTest::newRow("two alike but a non-Latin-1 character, one kept")
        << QStringList{omega, psi} << "0,1" << renamed << QStringList{omega, psi};
    QTest::newRow("longer than the field, unticked") << QStringList{thirty, "CWF"} << "0,1" << ok
                                                     << QStringList{"D65", "CWF"};
    QTest::newRow("not Latin-1, unticked") << QStringList{"CWF", omega} << "1,0" << ok << QStringList{"D65", "CWF"};
    QTest::newRow("27 characters, kept") << QStringList{thirty.left(27)} << "1" << ok
                                         << QStringList{"D65", thirty.left(27)};
    QTest::newRow("Latin-1 beyond ASCII, kept") << QStringList{"Lumi\u00e8re"} << "1" << ok
                                                << QStringList{"D65", "Lumi\u00e8re"};
}

void TestCalibMerge::lscStoredLightWrittenRenamed()
{
    QFETCH(QStringList, stored);
    QFETCH(QString, choose);
    QFETCH(int, status);
    QFETCH(QStringList, expected);
    LscInput in = lscInput({QStringLiteral("D65")});
    for (const QString &light : stored) {
        LscIlluminantRecord r = lscStoredLight("");
        copyToField(r.name, light.toLatin1()); // as the record keeps it
        in.storedLights.append(r);
        in.storedLightNames.append(light);
        in.xmlTables.append(xmlTable(light.toLatin1().constData(), 100));
        in.xmlTableLights.append(light);
    }
    in.xmlChoose = ticks(choose);
    const LscOutput out = mergeLsc(in);
    QCOMPARE(int(out.status), status);
    if (status != int(Status::Ok)) {
        QCOMPARE(out.about, expected);
        QCOMPARE(out.detail, expected.first());
        QVERIFY(out.tables.isEmpty() && out.lights.isEmpty());
        return;
    }
    QStringList written;
    for (const LscIlluminantRecord &r : out.lights)
        written << QString::fromLatin1(r.name);
    QCOMPARE(written, expected);
    checkEveryLightNamesItsTables(out);
}

void TestCalibMerge::ccmStoredLightWrittenRenamed()
{
    QFETCH(QStringList, stored);
    QFETCH(QString, choose);
    QFETCH(int, status);
    QFETCH(QStringList, expected);
    CcmInput in = ccmInput({QStringLiteral("D65")});
    for (int i = 0; i < stored.size(); ++i) {
        const QByteArray matrix = "M" + QByteArray::number(i) + "_100";
        CcmIlluminantRecord r = storedLight("", 1.3f);
        copyToField(r.name, stored[i].toLatin1());
        copyToField(r.matrixUsed[0], matrix);
        r.matrixUsedCount = 1;
        in.storedLights.append(r);
        in.storedLightNames.append(stored[i]);
        in.storedMatrices.append(storedMatrix(matrix.constData(), stored[i].toLatin1().constData(), 100));
        in.storedMatrixLights.append(stored[i]);
    }
    in.xmlChoose = ticks(choose);
    const CcmOutput out = mergeCcm(in);
    QCOMPARE(int(out.status), status);
    if (status != int(Status::Ok)) {
        QCOMPARE(out.about, expected);
        QCOMPARE(out.detail, expected.first());
        QVERIFY(out.matrices.isEmpty() && out.lights.isEmpty());
        return;
    }
    QStringList written;
    for (const CcmIlluminantRecord &r : out.lights)
        written << QString::fromLatin1(r.name);
    QCOMPARE(written, expected);
}

// A kept table whose name in the IQ file is longer than the 24 characters a table's name
// holds was written cut: two such tables came out under one name. A kept one is refused,
// named as the file names it; a name that fills the field is a name of its own.
void TestCalibMerge::lscTablesSavedUnderOneName_data()
{
    QTest::addColumn<QStringList>("names");    // light A's tables (fall-off 100) as the file names them
    QTest::addColumn<QString>("choose");       // of those tables
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("expected"); // Ok: the tables written; else the tables named
    const QString one = QStringLiteral("1920x1080_A_100_shop_lamp_1"); // 27 characters
    const QString two = QStringLiteral("1920x1080_A_100_shop_lamp_2");
    const QString cut = one.left(24);
    const int notHeld = int(Status::TableNameNotHeld);
    QTest::newRow("two of 27 characters, both kept") << QStringList{one, two} << "1,1" << notHeld
                                                     << QStringList{one, two};
    QTest::newRow("two of 27 characters, one kept") << QStringList{one, two} << "0,1" << notHeld << QStringList{two};
    QTest::newRow("not Latin-1, kept") << QStringList{QStringLiteral("1920x1080_A_Ω_100")} << "1" << notHeld
                                       << QStringList{QStringLiteral("1920x1080_A_Ω_100")};
    QTest::newRow("24 characters kept, 27 whose cut it is unticked")
        << QStringList{cut, one} << "1,0" << int(Status::Ok) << QStringList{"1920x1080_D65_100", cut};
}

void TestCalibMerge::lscTablesSavedUnderOneName()
{
    QFETCH(QStringList, names);
    QFETCH(QString, choose);
    QFETCH(int, status);
    QFETCH(QStringList, expected);
    LscInput in = lscInput({QStringLiteral("D65")});
    in.storedLights.append(lscStoredLight("A"));
    for (const QString &name : names) {
        LscTableRecord table = xmlTable("A", 100);
        copyToField(table.name, name.toLatin1()); // as the record keeps it
        in.xmlTables.append(table);
        in.xmlTableLights.append(QStringLiteral("A"));
        in.xmlTableNames.append(name);
    }
    in.xmlChoose = ticks(choose);
    const LscOutput out = mergeLsc(in);
    QCOMPARE(int(out.status), status);
    if (status != int(Status::Ok)) {
        QCOMPARE(out.about, expected);
        QCOMPARE(out.detail, expected.first());
        QVERIFY(out.tables.isEmpty() && out.lights.isEmpty());
        return;
    }
    QCOMPARE(tableNames(out.tables), expected);
    checkEveryLightNamesItsTables(out);
}

// Why each refused name does not fit, as the refusal's line says it.
void TestCalibMerge::namesNotHeldText()
{
    QCOMPARE(CalibMerge::namesNotHeldText({QStringLiteral("Fluorescent_TL84_shop_extra_30")}, 27),
             QStringLiteral("Fluorescent_TL84_shop_extra_30 (30 characters, a light's name holds 27)"));
    QCOMPARE(CalibMerge::namesNotHeldText({QStringLiteral("Lumi\u00e8re_\u03a9mega_A"), QStringLiteral("CWF"),
                                           QStringLiteral("Fluorescent_\u03a9_TL84_x")},
                                          19),
             QStringLiteral("Lumi\u00e8re_\u03a9mega_A (not Latin-1), CWF and Fluorescent_\u03a9_TL84_x (not Latin-1, "
                            "20 characters, a light's name holds 19)"));
}

QTEST_APPLESS_MAIN(TestCalibMerge)
#include "tst_calibmerge.moc"
