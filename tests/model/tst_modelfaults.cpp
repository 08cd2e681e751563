// Faults found when the model was used as a board and a disk treat it: 2-D replies,
// baselines after a sync, literal bools in write patches, list replies.
#include "FileSizeLimit.h"
#include "MessageLog.h"
#include "ModelFixture.h"
#include "PatchTools.h"

#include "cJSON_Utils.h"

#include <QTest>

using namespace ModelFixture;

namespace {

// Values of a rows x cols member in the form the IQ file and the board use: nested rows
// or one flat list. Kind: 'u' unsigned, 's' signed, 'f' real, 't' text.
QByteArray valueText(char kind, int rows, int cols, bool nested, int offset)
{
    // Builds the JSON text of a grid of values in row-major order. For example, kind 'u' with 2 x
    // 2 and offset 0 gives "[[1,2],[3,4]]" when nested and "[1,2,3,4]" when flat. Kind 's' gives
    // the negated values, kind 'f' gives i + 0.5, and any other kind gives the quoted text "t<i>".
    QByteArray out("[");
    for (int r = 0; r < rows; ++r) {
        // In nested mode each row opens its own bracket, and every row after the first is preceded
        // by a comma.
        if (nested)
            out += r ? ",[" : "[";
        for (int c = 0; c < cols; ++c) {
            // Row-major index shifted by offset. gridDescription passes 1000 and replies pass 0,
            // so values read from a reply differ from the described ones. A test that finds the
            // reply's values therefore knows the read replaced them.
            const int i = r * cols + c + offset;
            // A comma goes before every column after the first. In flat mode it also goes before
            // the first column of each later row, because all rows share one list: for a 2 x 2
            // grid, r=1, c=0 still needs the comma in "[1,2,3,4]".
            if (c || (!nested && r))
                out += ',';
            switch (kind) {
            case 'u': out += QByteArray::number(i + 1); break;
            case 's': out += QByteArray::number(-(i + 1)); break;
            case 'f': out += QByteArray::number(i + 0.5); break;
            // Text values are "t" plus digits, so they need no escaping inside the quotes.
            default: out += "\"t" + QByteArray::number(i) + '"'; break;
            }
        }
        if (nested)
            out += ']';
    }
    return out + ']';
}

// Maps a kind letter to the type text written into the member's attribute and used in data row
// names. Any letter other than u, s or f falls to "string", just as valueText's default writes
// text.
const char *typeOf(char kind)
{
    switch (kind) {
    case 'u': return "u16";
    case 's': return "s16";
    case 'f': return "f32";
    default: return "string";
    }
}

// A description whose AE "Param" group holds one member X of the given kind and size,
// stored as nested rows, beside a scalar.
QByteArray gridDescription(char kind, int rows, int cols)
{
    // The described value uses offset 1000 and the nested form, with a size attribute of
    // "[rows,cols]". A 3 x 5 'u' grid, for instance, declares size='[3,5]' and holds 1001..1015.
    // The scalar Gain beside X lets group replies carry a sibling member too.
    return QByteArray(R"({"main_scene":[{"name":"n","sub_scene":[{"name":"d","scene_isp21":{
        "ae":{"Param":{"X":)") + valueText(kind, rows, cols, true, 1000)
           + R"(,"@X":"alias='X' type=')" + typeOf(kind) + "' size='[" + QByteArray::number(rows) + ","
           + QByteArray::number(cols) + R"(]'",
              "Gain":3,"@Gain":"alias='Gain' type='u8'"},
              "@Param":"alias='Param' type='struct'"},
        "@ae":"alias='AE' type='struct'"}}]}]})";
}

// Flattens a cJSON array depth-first into the compact text of each non-array child, in order, so
// "[[1,2],[3]]" and "[1,2,3]" both give "1","2","3". A null node gives an empty list. Because of
// this flattening, comparisons check values and order but not nesting.
QStringList leafTexts(const cJSON *node)
{
    QStringList out;
    for (const cJSON *item = node ? node->child : nullptr; item; item = item->next) {
        if (cJSON_IsArray(item))
            out += leafTexts(item);
        else
            out += QString::fromUtf8(CJsonHelpers::print(item, false));
    }
    return out;
}

// Reads the element's typed cache and formats each value the way leafTexts prints the same JSON.
// Text entries are wrapped in double quotes to match cJSON's printed strings, which is enough for
// the plain "tN" values used here.
QStringList cachedTexts(IQElement *e, char kind)
{
    QStringList out;
    switch (kind) {
    case 'u': for (unsigned v : e->uintArray()) out += QString::number(v); break;
    case 's': for (int v : e->intArray()) out += QString::number(v); break;
    case 'f': for (double v : e->doubleArray()) out += QString::number(v); break;
    default: for (const QString &v : e->stringList()) out += '"' + v + '"'; break;
    }
    return out;
}

} // namespace

// Each test builds its own IQModel and JsonParser, so no model state carries between tests. QtTest
// finds each _data slot by its name, so only the order of the test slots sets the run order.
class TestModelFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void readKeepsTwoDimensionalTables_data();
    void readKeepsTwoDimensionalTables();
    void secondSyncIsEmpty_data();
    void secondSyncIsEmpty();
    void writePatchesCarryLiteralBools();
    void listReplySetsEntityCount_data();
    void listReplySetsEntityCount();
    void fileLoadKeepsLongerList();
    void failedSaveSaysWhyAndKeepsOldFile_data();
    void oversizeDescriptionIsRefused_data();
    void lastAutoWriteDumpIsTheLastPatch();
    void queuedDumpLandsInTheFolderOfItsPost();
    void unchangedSaveWritesTheFileBack_data();
    void unchangedSaveWritesTheFileBack();
    void oversizeDescriptionIsRefused();
    void failedSaveSaysWhyAndKeepsOldFile();
    void fileValuesReplaceTheDocumentValues_data();
    void fileValuesReplaceTheDocumentValues();

private:
    // The working folder for the whole run. initTestCase makes it current, so relative dumps such
    // as AutoWrite.json land in it, and queuedDumpLandsInTheFolderOfItsPost switches back to it
    // after changing folders.
    QTemporaryDir mDir;
};

void TestModelFaults::initTestCase()
{
    QVERIFY(mDir.isValid());
    // lastAutoWriteDumpIsTheLastPatch reads its dump from QDir::current(), so that test depends on
    // this step.
    QDir::setCurrent(mDir.path());
}

void TestModelFaults::readKeepsTwoDimensionalTables_data()
{
    QTest::addColumn<char>("kind");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");
    QTest::addColumn<bool>("nested");
    QTest::addColumn<QString>("route");
    // Four kinds × two sizes × two shapes × three routes gives 48 rows, named like "u16 3x5 nested
    // member". The 15 x 15 size gives 225 values per grid.
    for (const char kind : {'u', 's', 'f', 't'})
        for (const QPair<int, int> size : {qMakePair(3, 5), qMakePair(15, 15)})
            for (const bool nested : {true, false})
                for (const char *route : {"member", "group", "param"})
                    QTest::addRow("%s %dx%d %s %s", typeOf(kind), size.first, size.second, nested ? "nested" : "flat",
                                  route)
                        << kind << size.first << size.second << nested << QString::fromLatin1(route);
}

void TestModelFaults::readKeepsTwoDimensionalTables()
{
    QFETCH(char, kind);
    QFETCH(int, rows);
    QFETCH(int, cols);
    QFETCH(bool, nested);
    QFETCH(QString, route);
    // Every row rewrites the same grid.json in mDir before loading it.
    const QString ui = mDir.filePath(QStringLiteral("grid.json"));
    QVERIFY(writeAll(ui, gridDescription(kind, rows, cols)));
    IQModel model;
    JsonParser parser(&model);
    QVERIFY2(parser.loadUIFile(ui), qPrintable(parser.lastError()));

    // The reply as the board gives it: the stored value under "value".
    const QByteArray value = valueText(kind, rows, cols, nested, 0);
    bool ok = false;
    // There are three routes. The reply can address the member itself, or address the group with X
    // and Gain, and the group reply is read either by getJsonParam or by
    // getJsonParamForNoGroupParam. Gain 9 differs from the described 3.
    if (route == QLatin1String("member")) {
        ok = parser.getJsonParam(R"([{"path":"/ae/Param/X","value":)" + value + "}]");
    } else {
        const QByteArray reply = R"([{"path":"/ae/Param","value":{"X":)" + value + R"(,"Gain":9}}])";
        ok = route == QLatin1String("group") ? parser.getJsonParam(reply) : parser.getJsonParamForNoGroupParam(reply);
    }
    QVERIFY2(ok, qPrintable(parser.lastError()));

    // The expected leaves come from the flat form with offset 0. Whatever shape the reply used,
    // the node and the cache must hold rows*cols values in row-major order: for 3 x 5 'u' that is
    // "1" through "15".
    auto expected = CJsonHelpers::Ptr(cJSON_Parse(valueText(kind, rows, cols, false, 0).constData()));
    const QStringList want = leafTexts(expected.get());
    QCOMPARE(want.size(), rows * cols);
    IQElement *e = model.getElement(QStringLiteral("/ae/Param/X"));
    QVERIFY(e);
    // Checks the working document node. The cached typed values are checked on the next line.
    QCOMPARE(leafTexts(model.findNode(QStringLiteral("/ae/Param/X"), model.rootGroup->root)), want);
    QCOMPARE(cachedTexts(e, kind), want);
    // The declared size must survive the read even when the reply was one flat list.
    QCOMPARE(e->attr.rows, rows);
    QCOMPARE(e->attr.cols, cols);
}

void TestModelFaults::secondSyncIsEmpty_data()
{
    // path is the subtree that is synced; edited is the one member changed under it. The "/" row
    // syncs the whole scene while the edit sits deep in lsc.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("edited");
    QTest::newRow("module") << "/ae" << "/ae/Gain";
    QTest::newRow("nested group") << "/ae/Setting" << "/ae/Setting/Inner/g";
    QTest::newRow("whole scene") << "/" << "/lsc/big";
}

void TestModelFaults::secondSyncIsEmpty()
{
    QFETCH(QString, path);
    QFETCH(QString, edited);
    IQModel model;
    JsonParser parser(&model);
    QVERIFY(parser.loadUIFile(ModelFixture::path("ui_isp21.json")));
    // A deep copy of the document as loaded stands for the baseline. syncCopy both diffs against
    // it and, as the second call shows, updates it.
    CJsonHelpers::Ptr copy(cJSON_Duplicate(model.rootGroup->root, true));

    IQElement *e = model.getElement(edited);
    QVERIFY(e);
    // The value setter follows the element's kind, so each row's member takes a value of its own
    // type.
    if (e->kind() == IQElement::Kind::Signed)
        e->setIntValue(-5);
    else
        e->setUIntValue(77);
    CJsonHelpers::Ptr first(model.syncCopy(path, copy.get()));
    QVERIFY(first);
    // One edited member must give exactly one operation.
    QCOMPARE(cJSON_GetArraySize(first.get()), 1);

    // The copy took the change, so nothing is left to send.
    CJsonHelpers::Ptr second(model.syncCopy(path, copy.get()));
    QVERIFY(second);
    QCOMPARE(printed(second.get()), QByteArray("[]"));
    // After the first sync the copy matches the document, compared deeply with case-sensitive
    // keys.
    QVERIFY(cJSON_Compare(copy.get(), model.rootGroup->root, true));

    // A further edit goes out as a replace again, not an add.
    if (e->kind() == IQElement::Kind::Signed)
        e->setIntValue(-6);
    else
        e->setUIntValue(78);
    CJsonHelpers::Ptr third(model.syncCopy(path, copy.get()));
    QVERIFY(third);
    QCOMPARE(cJSON_GetArraySize(third.get()), 1);
    // The member already exists in the copy, so the operation must be a replace.
    QCOMPARE(CJsonHelpers::text(cJSON_GetObjectItem(third->child, "op")), QStringLiteral("replace"));
    QVERIFY(cJSON_Compare(copy.get(), model.rootGroup->root, true));
}

void TestModelFaults::writePatchesCarryLiteralBools()
{
    IQModel model;
    JsonParser parser(&model);
    QTemporaryDir dir;
    // "Lit" in AE and the only member of the algorithm switch are literal bools.
    const QString ui = variant(dir, "ui_isp21.json", "ui.json", "\"enable\": 1, \"@enable\"", "\"enable\": true, \"@enable\"");
    QVERIFY(parser.loadUIFile(ui));
    // Both members are set to false, so each patch has to carry JSON false rather than 0.
    model.getElement(QStringLiteral("/ae/Lit"))->setBoolValue(false);
    model.getElement(QStringLiteral("/sys_static_cfg/algoSwitch/enable"))->setBoolValue(false);

    // Finds the first operation whose path matches and compares the compact print of its value.
    // Later operations on the same path are ignored, and no match gives false.
    auto hasOp = [](const cJSON *patch, const char *path, const char *value) {
        for (const cJSON *op = patch ? patch->child : nullptr; op; op = op->next)
            if (CJsonHelpers::text(cJSON_GetObjectItem(op, "path")) == QLatin1String(path))
                return CJsonHelpers::print(cJSON_GetObjectItem(op, "value"), false) == QByteArray(value);
        return false;
    };
    CJsonHelpers::Ptr noGroup(model.getGroup(QStringLiteral("/ae"))->makeWriteNoGroupPatch());
    QVERIFY2(hasOp(noGroup.get(), "/ae/Lit", "false"), printed(noGroup.get()).constData());
    CJsonHelpers::Ptr force(model.getGroup(QStringLiteral("/ae"))->makeWriteForceReplacePatch());
    QVERIFY2(hasOp(force.get(), "/ae/Lit", "false"), printed(force.get()).constData());
    CJsonHelpers::Ptr system(model.getGroup(QStringLiteral("/sys_static_cfg"))->makeWriteForceReplacePatch());
    QVERIFY2(hasOp(system.get(), "/sys_static_cfg/algoSwitch/enable", "false"), printed(system.get()).constData());

    // Applied to the board's old values, each patch gives the model's.
    CJsonHelpers::Ptr board(cJSON_Parse(R"({"algoSwitch":{"enable":true}})"));
    // Works on a copy of the patch and strips the "/sys_static_cfg" prefix from each operation's
    // path, because the board object is rooted at that group. For example,
    // "/sys_static_cfg/algoSwitch/enable" becomes "/algoSwitch/enable".
    CJsonHelpers::Ptr relative(cJSON_Duplicate(system.get(), true));
    for (cJSON *op = relative->child; op; op = op->next) {
        cJSON *p = cJSON_GetObjectItem(op, "path");
        cJSON_SetValuestring(p, QByteArray(p->valuestring).mid(int(strlen("/sys_static_cfg"))).constData());
    }
    // cJSON_Utils returns 0 when every operation applied. The printed result then shows that the
    // literal false reached the board object.
    QCOMPARE(cJSONUtils_ApplyPatches(board.get(), relative.get()), 0);
    QCOMPARE(printed(board.get()), QByteArray(R"({"algoSwitch":{"enable":false}})"));
}

void TestModelFaults::listReplySetsEntityCount_data()
{
    // before is the count set by a first reply, reply is the count in the second, and after is the
    // count expected. A reply of 0 leaves the earlier list as it was.
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("reply");
    QTest::addColumn<int>("after");
    QTest::newRow("1 over 3") << 3 << 1 << 1;
    QTest::newRow("3 over 1") << 1 << 3 << 3;
    QTest::newRow("2 over 2") << 2 << 2 << 2;
    QTest::newRow("empty changes nothing") << 2 << 0 << 2;
}

void TestModelFaults::listReplySetsEntityCount()
{
    QFETCH(int, before);
    QFETCH(int, reply);
    QFETCH(int, after);
    IQModel model;
    JsonParser parser(&model);
    QVERIFY(parser.loadUIFile(path("ui_isp21.json")));
    // Builds n entities named prefix plus index, with data [i,0,0,0]. For example, entities(2,"m")
    // gives [{"name":"m0","data":[0,0,0,0]},{"name":"m1","data":[1,0,0,0]}].
    auto entities = [](int n, const char *prefix) {
        QByteArray out("[");
        for (int i = 0; i < n; ++i)
            out += QByteArray(i ? "," : "") + R"({"name":")" + prefix + QByteArray::number(i)
                   + R"(","data":[)" + QByteArray::number(i) + ",0,0,0]}";
        return out + ']';
    };
    QVERIFY(parser.getJsonParam(R"([{"path":"/lsc/tables","value":)" + entities(before, "m") + "}]"));
    QCOMPARE(model.getGroupArray(QStringLiteral("/lsc/tables"))->entityCount(), before);

    // An empty reply may be reported as a failure. The call is excused only when reply is 0.
    QVERIFY(parser.getJsonParam(R"([{"path":"/lsc/tables","value":)" + entities(reply, "b") + "}]")
            || reply == 0);
    IQGroupArray *tables = model.getGroupArray(QStringLiteral("/lsc/tables"));
    QCOMPARE(tables->entityCount(), after);
    const cJSON *node = model.findNode(QStringLiteral("/lsc/tables"), model.rootGroup->root);
    QCOMPARE(cJSON_GetArraySize(node), after);
    // Every index below after must have a name element with a matching fullPath. Its value comes
    // from the second reply ("b0", "b1", …) or, when that reply was empty, from the first ("m0",
    // …).
    for (int i = 0; i < after; ++i) {
        const QString name = QStringLiteral("/lsc/tables/%1/name").arg(i);
        QVERIFY2(model.getElement(name), qPrintable(name));
        QCOMPARE(model.getElement(name)->fullPath, name);
        QCOMPARE(model.getElement(name)->stringValue(),
                 QStringLiteral("%1%2").arg(reply ? QLatin1Char('b') : QLatin1Char('m')).arg(i));
    }
    // Nothing is left under a removed index.
    for (auto it = model.pathMap.cbegin(); it != model.pathMap.cend(); ++it) {
        QCOMPARE(it.value()->fullPath, it.key());
        if (it.key().startsWith(QLatin1String("/lsc/tables/")))
            QVERIFY2(it.key().section('/', 3, 3).toInt() < after, qPrintable(it.key()));
    }
}

void TestModelFaults::fileLoadKeepsLongerList()
{
    // A file load with a shorter list than the description's is the file's own count;
    // the IQ file path is not changed by the reply rule.
    IQModel model;
    JsonParser parser(&model);
    QVERIFY(parser.loadUIFile(path("ui_isp21.json")));
    QVERIFY2(parser.NewIQ(path("iq_isp21.json"), QStringLiteral("/main_scene/0/sub_scene/0")),
             qPrintable(parser.lastError()));
    auto iq = parseFile(path("iq_isp21.json"));
    // The file is addressed under the sub-scene passed to NewIQ, plus scene_isp21. The list's
    // length there must become the model's entity count.
    const cJSON *fileList = cJSONUtils_GetPointer(iq.get(), "/main_scene/0/sub_scene/0/scene_isp21/lsc/tables");
    QVERIFY(fileList);
    QCOMPARE(model.getGroupArray(QStringLiteral("/lsc/tables"))->entityCount(), cJSON_GetArraySize(fileList));
}

void TestModelFaults::failedSaveSaysWhyAndKeepsOldFile_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("IQ file") << "iq";
    QTest::newRow("sensor list") << "list";
}

void TestModelFaults::failedSaveSaysWhyAndKeepsOldFile()
{
    QFETCH(QString, what);
    IQModel model;
    JsonParser parser(&model);
    QVERIFY(parser.loadUIFile(path("ui_isp21.json")));
    QVERIFY(parser.NewIQ(path("iq_isp21.json"), QStringLiteral("/main_scene/0/sub_scene/0")));
    // An edit makes the saved content differ from what was loaded.
    model.getElement(QStringLiteral("/ae/Gain"))->setUIntValue(99);

    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("target.json"));
    // The previous file is small, the new one larger than the limit but smaller than
    // the file buffer, so only the final flush meets the failure.
    const QByteArray previous = what == QLatin1String("iq") ? QByteArray("{\"old\": 1}\n")
                                                            : QByteArray("{\"CIS_List\": {}}\n");
    QVERIFY(writeAll(target, previous));
    bool saved = true;
    QString error;
    {
        FileSizeLimit limit(64);
        QVERIFY(limit.isSet());
        if (what == QLatin1String("iq")) {
            saved = model.saveIQFile(target);
            error = model.lastError();
        } else {
            saved = parser.exportSensorCalibToList(target, QStringLiteral("imx"));
            error = parser.lastError();
        }
    }
    QVERIFY(!saved);
    // The message starts with a fixed prefix and the target path. The parenthesis marks the
    // system's reason appended after it.
    QVERIFY2(error.startsWith(QStringLiteral("Can not write file: ") + target), qPrintable(error));
    QVERIFY2(error.contains(QLatin1Char('(')), qPrintable(error)); // the system's reason
    // The earlier content must be intact byte for byte.
    QCOMPARE(readAll(target), previous);
    // Only target.json may remain, hidden files included, so no partly written or side file is
    // left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"target.json"});

    // Without the limit the same save goes through.
    if (what == QLatin1String("iq"))
        QVERIFY2(model.saveIQFile(target), qPrintable(model.lastError()));
    else
        QVERIFY2(parser.exportSensorCalibToList(target, QStringLiteral("imx")), qPrintable(parser.lastError()));
    // Shows that the new content really exceeds the 64-byte limit that blocked it.
    QVERIFY(readAll(target).size() > 64);
}

void TestModelFaults::oversizeDescriptionIsRefused_data()
{
    QTest::addColumn<int>("members");
    QTest::addColumn<QByteArray>("size");
    QTest::addColumn<QString>("message");
    // 16 members of 4096 x 4096 zeros: a 1.4 KB file that would ask for gigabytes.
    QTest::newRow("one member too large") << 16 << QByteArray("[4096,4096]") << "/ae/m0 declares 4096 x 4096 values";
    // Each member is 1024 x 1024, or 1,048,576 values. The expected text names /ae/m7, the eighth
    // of nine members, as where the running total is refused.
    QTest::newRow("all members too many") << 9 << QByteArray("[1024,1024]") << "The members up to /ae/m7 declare more than";
}

void TestModelFaults::oversizeDescriptionIsRefused()
{
    QFETCH(int, members);
    QFETCH(QByteArray, size);
    QFETCH(QString, message);
    QByteArray body;
    // Each member is a scalar 0 with a large declared size. For i = 0 the text is "m0": 0, "@m0":
    // "alias='m0' type='f64' size='[4096,4096]' default='all zeros'".
    for (int i = 0; i < members; ++i) {
        const QByteArray name = "m" + QByteArray::number(i);
        body += (i ? "," : "") + ('"' + name) + R"(": 0, "@)" + name + R"(": "alias=')" + name
                + "' type='f64' size='" + size + "' default='all zeros'\"";
    }
    const QByteArray doc = R"({"main_scene":[{"name":"n","sub_scene":[{"name":"d","scene_isp21":{"ae":{)" + body
                           + R"(},"@ae":"alias='AE' type='struct'"}}]}]})";
    const QString ui = mDir.filePath(QStringLiteral("huge.json"));
    QVERIFY(writeAll(ui, doc));
    IQModel model;
    JsonParser parser(&model);
    QVERIFY(!parser.loadUIFile(ui));
    QVERIFY2(parser.lastError().startsWith(QStringLiteral("The UI file is too large: ")), qPrintable(parser.lastError()));
    QVERIFY2(parser.lastError().contains(message), qPrintable(parser.lastError()));
    // A refused load must leave no document and no path entries behind.
    QVERIFY(!model.document);
    QVERIFY(model.pathMap.isEmpty());
}

void TestModelFaults::lastAutoWriteDumpIsTheLastPatch()
{
    // 100 edits in a row: the dump is written off the edit's path, and the file ends
    // with the last patch.
    IQModel model;
    JsonParser parser(&model);
    QVERIFY(parser.loadUIFile(path("ui_isp21.json")));
    // The baseline is never updated, so each patch compares /ae as loaded with the current gain.
    CJsonHelpers::Ptr baseline(cJSON_Duplicate(model.rootGroup->root, true));
    IQElement *gain = model.getElement(QStringLiteral("/ae/Gain"));
    QByteArray last;
    for (unsigned v = 1; v <= 100; ++v) {
        gain->setUIntValue(v);
        CJsonHelpers::Ptr patch(model.makeAutoWritePatch(QStringLiteral("/ae"), model.findNode("/ae", baseline.get()),
                                                         model.findNode("/ae", model.rootGroup->root)));
        // Keeps the print of the latest patch; after the loop this is the patch for gain 100.
        last = CJsonHelpers::print(patch.get());
    }
    // Dumps are written off the calling path. Reading the file before waiting could see an earlier
    // dump or none at all.
    PatchTools::waitForDumps();
    // Later dumps must overwrite earlier ones in the current folder, mDir, so the file ends with
    // the hundredth patch.
    QCOMPARE(readAll(QDir::current().filePath(QStringLiteral("AutoWrite.json"))), last);
    // Guards against the comparison passing on an early patch.
    QVERIFY(last.contains("100"));
}

void TestModelFaults::queuedDumpLandsInTheFolderOfItsPost()
{
    // A dump goes to the folder that was current when it was posted, even when the
    // current folder changes before the writer gets to it (a large dump ahead keeps the
    // writer busy meanwhile).
    QTemporaryDir first;
    QTemporaryDir second;
    QVERIFY(first.isValid() && second.isValid());
    CJsonHelpers::Ptr large(cJSON_CreateArray());
    // 200,000 numbers make a dump large enough to keep the writer busy while the folder changes.
    for (int i = 0; i < 200000; ++i)
        cJSON_AddItemToArray(large.get(), cJSON_CreateNumber(i));
    CJsonHelpers::Ptr small(cJSON_CreateObject());
    cJSON_AddNumberToObject(small.get(), "gain", 7);
    QVERIFY(QDir::setCurrent(first.path()));
    // Both dumps are posted while the first folder is current.
    PatchTools::dumpQueued(large.get(), QStringLiteral("0-large.json"));
    PatchTools::dumpQueued(small.get(), QStringLiteral("AutoWrite.json"));
    // The folder changes before the wait, so the writer meets the queued dumps only after the
    // switch.
    QVERIFY(QDir::setCurrent(second.path()));
    PatchTools::waitForDumps();
    // Restores mDir so later tests keep writing their relative files there.
    QVERIFY(QDir::setCurrent(mDir.path()));
    QCOMPARE(readAll(first.filePath(QStringLiteral("AutoWrite.json"))), CJsonHelpers::print(small.get()));
    QVERIFY(!QFile::exists(second.filePath(QStringLiteral("AutoWrite.json"))));
    QVERIFY(!QFile::exists(second.filePath(QStringLiteral("0-large.json"))));
}

void TestModelFaults::unchangedSaveWritesTheFileBack_data()
{
    // from and to are a text replacement applied to a copy of the IQ file. The empty row loads the
    // file as it is.
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::newRow("as it is") << QByteArray() << QByteArray();
    // Members the file lacks take the description's value, or in a list the first
    // entity's: nothing was changed, so nothing is added.
    QTest::newRow("entity without a member") << QByteArray(R"({ "name": "D65", "data": [20, 21, 22, 23] })")
                                             << QByteArray(R"({ "name": "D65" })");
    QTest::newRow("module without a member") << QByteArray(R"("Gain": 32, )") << QByteArray();
    QTest::newRow("system part without a member") << QByteArray(R"("Gain2Reg": [2.5, 0.25], )") << QByteArray();
}

void TestModelFaults::unchangedSaveWritesTheFileBack()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QTemporaryDir dir;
    const QString iq = from.isEmpty() ? path("iq_isp21.json") : variant(dir, "iq_isp21.json", "iq.json", from, to);
    // Makes sure the unmodified file has content, so the round trip compares something.
    QVERIFY(!from.isEmpty() || readAll(iq).size() > 0);
    if (!from.isEmpty())
        QVERIFY(readAll(iq) != readAll(path("iq_isp21.json")));
    IQModel model;
    JsonParser parser(&model);
    QVERIFY(parser.loadUIFile(path("ui_isp21.json")));
    QVERIFY2(parser.NewIQ(iq, QStringLiteral("/main_scene/0/sub_scene/0")), qPrintable(parser.lastError()));
    const QString out = dir.filePath(QStringLiteral("out.json"));
    QVERIFY2(model.saveIQFile(out), qPrintable(model.lastError()));
    CJsonHelpers::Ptr source = parseFile(iq);
    // The reference is the source reparsed and printed by the same printer, so the comparison
    // ignores the source's own whitespace.
    QCOMPARE(readAll(out), CJsonHelpers::print(source.get()));

    // Entries of a named list are paired by name: an entry renamed is another light.
    // The file's D65 entry leaves with its members; the D50 entry is what the model
    // holds, every described member; the other entries stay as the file holds them.
    model.getElement(QStringLiteral("/lsc/tables/1/name"))->setStringValue(QStringLiteral("D50"));
    QVERIFY(model.saveIQFile(out));
    CJsonHelpers::Ptr saved = parseFile(out);
    cJSON *entity = cJSONUtils_GetPointer(saved.get(), "/main_scene/0/sub_scene/0/scene_isp21/lsc/tables/1");
    QVERIFY(entity);
    QCOMPARE(CJsonHelpers::text(cJSON_GetObjectItem(entity, "name")), QStringLiteral("D50"));
    // When the row removed D65's data, D50 holds the first entity's data, [10,11,12,13]. Otherwise
    // it keeps the file's own [20,21,22,23].
    const QByteArray data = from.contains("D65") ? "[10,11,12,13]" : "[20,21,22,23]"; // as loaded
    QCOMPARE(CJsonHelpers::print(cJSON_GetObjectItem(entity, "data"), false), data);
    cJSON *tables = cJSONUtils_GetPointer(saved.get(), "/main_scene/0/sub_scene/0/scene_isp21/lsc/tables");
    // Entity 0 keeps "extra", a member the description lacks.
    QCOMPARE(CJsonHelpers::print(cJSON_GetArrayItem(tables, 0), false), QByteArray(R"({"name":"A","data":[10,11,12,13],"extra":1})"));
    QCOMPARE(CJsonHelpers::print(cJSON_GetArrayItem(tables, 2), false), QByteArray(R"({"name":"CWF","data":[30,31,32,33]})"));
}

void TestModelFaults::fileValuesReplaceTheDocumentValues_data()
{
    // A member of the description and the value an IQ file gives it: the working
    // document and the cache take the file's value whatever its shape.
    QTest::addColumn<QByteArray>("attribute");
    // described is the value in the description, loaded is the value in the IQ file, and cache is
    // the expected typed cache joined with spaces.
    QTest::addColumn<QByteArray>("described");
    QTest::addColumn<QByteArray>("loaded");
    QTest::addColumn<QString>("cache");
    QTest::newRow("same shape") << QByteArray("type='f32' size='[2,2]'") << QByteArray("[[1.5,2.5],[3.5,4.5]]")
                                << QByteArray("[[5.25,6],[7,-8.5]]") << QStringLiteral("5.25 6 7 -8.5");
    QTest::newRow("nested rows for a flat list") << QByteArray("type='s16' size='[2,2]'") << QByteArray("[1,2,3,4]")
                                                 << QByteArray("[[-1,-2],[-3,-4]]") << QStringLiteral("-1 -2 -3 -4");
    QTest::newRow("longer dynamic list") << QByteArray("type='u16' size='dynamic'") << QByteArray("[1,2,3]")
                                         << QByteArray("[9,8,7,6,5]") << QStringLiteral("9 8 7 6 5");
    QTest::newRow("shorter dynamic list") << QByteArray("type='u16' size='dynamic'") << QByteArray("[1,2,3]")
                                          << QByteArray("[4]") << QStringLiteral("4");
    // A scalar u8 given true must cache 1.
    QTest::newRow("bool for a number") << QByteArray("type='u8'") << QByteArray("3") << QByteArray("true")
                                       << QStringLiteral("1");
    QTest::newRow("text") << QByteArray("type='string' size='[1,2]'") << QByteArray(R"(["a","b"])")
                          << QByteArray(R"(["long text","c"])") << QStringLiteral("long text c");
}

void TestModelFaults::fileValuesReplaceTheDocumentValues()
{
    QFETCH(QByteArray, attribute);
    QFETCH(QByteArray, described);
    QFETCH(QByteArray, loaded);
    QFETCH(QString, cache);
    // The description gives Gain 3 and the file gives Gain 4, so reading 4 afterwards shows the
    // file's scalar replaced the described one.
    const QByteArray ui = R"({"main_scene":[{"name":"n","sub_scene":[{"name":"d","scene_isp21":{
        "ae":{"Param":{"X":)" + described + R"(,"@X":"alias='X' )" + attribute + R"('",
              "Gain":3,"@Gain":"alias='Gain' type='u8'"},
              "@Param":"alias='Param' type='struct'"},
        "@ae":"alias='AE' type='struct'"}}]}]})";
    const QByteArray iq = R"({"main_scene":[{"name":"n","sub_scene":[{"name":"d","scene_isp21":{
        "ae":{"Param":{"X":)" + loaded + R"(,"Gain":4}}}}]}]})";
    QTemporaryDir dir;
    const QString uiFile = dir.filePath(QStringLiteral("ui.json"));
    const QString iqFile = dir.filePath(QStringLiteral("iq.json"));
    QVERIFY(writeAll(uiFile, ui) && writeAll(iqFile, iq));
    IQModel model;
    JsonParser parser(&model);
    QVERIFY2(parser.loadUIFile(uiFile), qPrintable(parser.lastError()));
    QVERIFY2(parser.NewIQ(iqFile, QStringLiteral("/main_scene/0/sub_scene/0")), qPrintable(parser.lastError()));

    CJsonHelpers::Ptr expected(cJSON_Parse(loaded.constData()));
    // The document node must print exactly as the file's value, so a file's nesting or length is
    // kept even when it differs from the description.
    QCOMPARE(printed(model.findNode(QStringLiteral("/ae/Param/X"), model.rootGroup->root)), printed(expected.get()));
    QCOMPARE(printed(model.findNode(QStringLiteral("/ae/Param/Gain"), model.rootGroup->root)), QByteArray("4"));
    IQElement *x = model.getElement(QStringLiteral("/ae/Param/X"));
    QVERIFY(x);
    QStringList got;
    // Reads the cache by the element's kind. Text falls to the default branch, where stringList is
    // compared without quotes.
    switch (x->kind()) {
    case IQElement::Kind::Real: for (double v : x->doubleArray()) got << QString::number(v); break;
    case IQElement::Kind::Signed: for (int v : x->intArray()) got << QString::number(v); break;
    // An unsigned member without an array size, such as the "bool for a number" row's u8, is read
    // through uintValue.
    case IQElement::Kind::Unsigned:
        if (x->attr.isArray())
            for (unsigned v : x->uintArray()) got << QString::number(v);
        else
            got << QString::number(x->uintValue());
        break;
    default: got = x->stringList(); break;
    }
    QCOMPARE(got.join(QLatin1Char(' ')), cache);

    // Saved unchanged, the file comes back as it was read.
    const QString out = dir.filePath(QStringLiteral("out.json"));
    QVERIFY2(model.saveIQFile(out), qPrintable(model.lastError()));
    CJsonHelpers::Ptr source = parseFile(iqFile);
    // An unchanged model must save the file back as the source reads when reprinted.
    QCOMPARE(readAll(out), CJsonHelpers::print(source.get()));
}

QTEST_GUILESS_MAIN(TestModelFaults)
#include "tst_modelfaults.moc"
