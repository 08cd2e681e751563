/*
 * Exercises the IQ model that a JsonParser fills from a UI description and one scene of an IQ
 * file: path registration and lookups, the module tree and its alias map, flattening of nested
 * groups, the JSON Patch arrays that groups build and dump, syncing a baseline copy, and saving
 * the whole IQ file. Each test builds its own IQModel, mostly through Loaded. It edits elements
 * through getElement or getGroupArray, then checks results by path with IQModel::findNode on the
 * parsed output. initTestCase runs first and makes a temporary folder current, so the Write.json,
 * WriteNoGroup.json, WriteForceReplace.json and AutoWrite.json dumps that later tests read back
 * land there.
 */
#include "CalibMapping.h"
#include "MessageLog.h"
#include "ModelFixture.h"
#include "PatchTools.h"

#include <QTest>

using namespace ModelFixture;

namespace {

// Loads the fixture description and the given scene of the fixture IQ file.
struct Loaded
{
    // The default scene is the first sub scene of the first main scene. An empty scene loads only
    // the description, leaving a model without an IQ document, which the lookup, tree and error
    // tests use.
    explicit Loaded(const QString &scene = QStringLiteral("/main_scene/0/sub_scene/0"),
                    const QString &ui = path(QStringLiteral("ui_isp21.json")))
        : parser(&model)
    {
        // The short-circuit means NewIQ is never called for an empty scene, and ok is true only if
        // every step that ran succeeded.
        ok = parser.loadUIFile(ui) && (scene.isEmpty() || parser.NewIQ(path("iq_isp21.json"), scene));
    }
    // model is declared before parser, so it is constructed first and parser(&model) gets a built
    // model; swapping these two fields would hand parser an unconstructed one.
    IQModel model;
    JsonParser parser;
    bool ok = false;
};

// Turns a patch array into one "op path" line per operation, in order. For example,
// {"op":"add","path":"/ae/Setting/Gain",...} gives "add /ae/Setting/Gain". A null patch yields an
// empty list, so a failed patch compares as no operations.
QStringList opPaths(const cJSON *patch)
{
    QStringList out;
    for (const cJSON *op = patch ? patch->child : nullptr; op; op = op->next)
        out << CJsonHelpers::text(cJSON_GetObjectItem(op, "op")) + QLatin1Char(' ') +
                   CJsonHelpers::text(cJSON_GetObjectItem(op, "path"));
    return out;
}

} // namespace

class TestIQModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void registration();
    void lookups();
    void moduleTree();
    void flattening();
    void writePatch();
    void noGroupAndForceReplacePatches();
    void negativeNumbersAreWritten();
    void syncCopy();

    void saveErrors();
    void saveRoundTrip();
    void saveOneEdit();
    void saveCarriesPartsNotUapi();
    void saveIntoOtherSceneName();
    void saveListChanges();
    void failedSaveKeepsOldFile();
    void lengthCompanionsLeftStale_data();
    void lengthCompanionsLeftStale();
    void entriesPairedByIndex_data();
    void entriesPairedByIndex();

private:
    // Made current in initTestCase; holds the patch dumps and every save target written into mDir.
    QTemporaryDir mDir;
};

void TestIQModel::initTestCase()
{
    QVERIFY(mDir.isValid());
    QDir::setCurrent(mDir.path()); // the patch dumps go here
}

// The tree is registered top-down: "/" makes the root group, and each later path needs its parent
// group already registered.
void TestIQModel::registration()
{
    CJsonHelpers::Ptr doc(cJSON_Parse(R"({"a":{"b":[{"c":1}]},"uapi":[{"x":2}]})"));
    IQModel model;
    JsonAttr group;
    group.setType("struct");
    JsonAttr list;
    list.setType("struct_list");
    JsonAttr leaf;
    leaf.setType("u8");

    MessageLog log;
    QVERIFY(model.addObject("/", group, doc.get()));
    IQGroup *root = model.rootGroup;
    // A second "/" is refused and rootGroup keeps the first root. A leaf directly under the root
    // is refused too; the two refusals log the two messages below, in that order.
    QVERIFY(!model.addObject("/", group, doc.get()));
    QCOMPARE(model.rootGroup, root);
    QVERIFY(!model.addObject("/gain", leaf, doc.get()));
    QCOMPARE(log.lines(), (QStringList{"full path is empty!", "element can not be at the top layer!"}));

    group.setName("a");
    QVERIFY(model.addObject("/a", group, doc.get()));
    list.setName("b");
    QVERIFY(model.addObject("/a/b", list, doc.get()));
    // The "0" segment selects entity 0 of the group array "b", so the leaf is recorded in that
    // entity's list of members.
    QVERIFY(model.addObject("/a/b/0/c", leaf, doc.get()));
    IQGroupArray *b = model.getGroupArray("/a/b");
    QCOMPARE(b->entities.at(0).size(), 1);
    QCOMPARE(b->entities.at(0).at(0), model.getObject("/a/b/0/c"));

    JsonAttr part;
    part.setType("struct");
    // addPartGroup registers "/uapi/0" as a group, which is what lets the leaf x be added beneath
    // it and found by name.
    model.addPartGroup("/uapi/0", part, doc.get());
    leaf.setName("x");
    QVERIFY(model.addObject("/uapi/0/x", leaf, doc.get()));
    QVERIFY(model.getGroup("/uapi/0")->findElement("x"));

    log.clear();
    // A path whose first segment is unknown fails without logging. A missing group below a known
    // one logs its name, as "/a/zz/x" logs "zz".
    QVERIFY(!model.addObject("/missing/deep/x", leaf, doc.get()));
    QVERIFY(log.lines().isEmpty());
    QVERIFY(!model.addObject("/a/zz/x", leaf, doc.get()));
    QCOMPARE(log.lines(), QStringList{"Can not find group: zz"});
    // A leaf cannot hold members: adding below c fails, and nothing is registered at that path.
    QVERIFY(!model.addObject("/a/b/0/c/d", leaf, doc.get()));
    QVERIFY(!model.getObject("/a/b/0/c/d"));
}

void TestIQModel::lookups()
{
    Loaded l{QString()};
    QVERIFY(l.ok);
    // The same unknown path is asked twice. Both answers are null, and no entry is left in
    // pathMap.
    QVERIFY(!l.model.getObject("/nothing"));
    QVERIFY(!l.model.getObject("/nothing"));
    QVERIFY(!l.model.pathMap.contains("/nothing"));
    // arrayIndexOf examples: "12" gives 12, "1a" gives -1, "" gives 0, and an eleven-digit value
    // above the int range gives -1.
    QCOMPARE(IQModel::arrayIndexOf("12"), 12);
    QCOMPARE(IQModel::arrayIndexOf("1a"), -1);
    QCOMPARE(IQModel::arrayIndexOf(""), 0);
    QCOMPARE(IQModel::arrayIndexOf("99999999999"), -1);
    // getTopGroup matches the key case-sensitively: "lsc" finds /lsc, but "LSC" finds nothing.
    QCOMPARE(l.model.getTopGroup("lsc"), l.model.getGroup("/lsc"));
    QVERIFY(!l.model.getTopGroup("LSC"));
    // Lookups are typed: /ae is a group, not an element; /ae/Gain is not a group; and /ae is not a
    // group array.
    QVERIFY(!l.model.getElement("/ae"));
    QVERIFY(!l.model.getGroup("/ae/Gain"));
    QVERIFY(!l.model.getGroupArray("/ae"));
}

void TestIQModel::moduleTree()
{
    Loaded l{QString()};
    // fillModuleTree builds display items from aliases. It also fills aliasMap from alias paths to
    // key paths, for example "/LSC/Tables" to "/lsc/tables". The hidden module appears in neither.
    const QList<ModuleTreeItem> items = l.model.fillModuleTree();
    QCOMPARE(items.size(), 2); // "hid" is hidden
    QCOMPARE(items.at(0).text, QStringLiteral("AE"));
    QCOMPARE(items.at(0).children.size(), 1);
    QCOMPARE(items.at(0).children.at(0).text, QStringLiteral("Setting"));
    QCOMPARE(items.at(1).children.at(0).text, QStringLiteral("Tables"));
    QCOMPARE(l.model.aliasMap.value("/AE"), QStringLiteral("/ae"));
    QCOMPARE(l.model.aliasMap.value("/AE/Setting"), QStringLiteral("/ae/Setting"));
    QCOMPARE(l.model.aliasMap.value("/LSC/Tables"), QStringLiteral("/lsc/tables"));
    QVERIFY(!l.model.aliasMap.contains("/Hid"));

    // Started from a given group, the alias paths are mapped without that group's prefix: "/Algo
    // switch" maps to "/algoSwitch".
    const QList<ModuleTreeItem> parts = l.model.fillModuleTreeFrom(l.model.getGroup("/sys_static_cfg"));
    QCOMPARE(parts.size(), 1);
    QCOMPARE(parts.at(0).text, QStringLiteral("Algo switch"));
    QCOMPARE(l.model.aliasMap.value("/Algo switch"), QStringLiteral("/algoSwitch"));

    // Two modules with one alias: both shown, the later one wins the map.
    QTemporaryDir dir;
    IQModel twin;
    JsonParser p(&twin);
    QVERIFY(p.loadUIFile(variant(dir, "ui_isp21.json", "ui.json", "alias='LSC'", "alias='AE'")));
    QCOMPARE(twin.fillModuleTree().size(), 2);
    QCOMPARE(twin.aliasMap.value("/AE"), QStringLiteral("/lsc"));

    // A model with no root gives no items and logs one line.
    IQModel empty;
    MessageLog log;
    QVERIFY(empty.fillModuleTree().isEmpty());
    QCOMPARE(log.lines(), QStringList{"IQ Root is empty!"});
}

void TestIQModel::flattening()
{
    Loaded l{QString()};
    IQGroup *ae = l.model.getGroup("/ae");
    QStringList aliases;
    // Flattening runs twice on fresh clones. The second pass must give the same alias list, even
    // though nested groups now keep dotted aliases such as "Setting.Inner" in the model.
    for (int pass = 0; pass < 2; ++pass) {
        std::unique_ptr<IQGroup> page(IQGroup::cloneFrom(ae));
        QVERIFY(l.model.flattenGroupChildren(ae, page.get()));
        aliases.clear();
        for (IQObject *o : page->children)
            aliases << o->attr.alias();
        // flattenDepth must come back to 0 after every call.
        QCOMPARE(l.model.flattenDepth, 0);
    }
    QCOMPARE(aliases, (QStringList{"Gain", "Table", "Mode", "Enable", "Literal", "Name", "Setting.Curve",
                                   "Setting.Hidden", "Setting.Inner.g"}));
    QCOMPARE(l.model.getGroup("/ae/Setting/Inner")->attr.alias(), QStringLiteral("Setting.Inner"));
    // getObject and pathMap agree for a nested leaf.
    QCOMPARE(l.model.getObject("/ae/Setting/Curve"), l.model.pathMap.value("/ae/Setting/Curve"));
}

// Gain and Tbl are never registered as elements. The operations therefore come from the members of
// the group's JSON node, one "add" each with its current value.
void TestIQModel::writePatch()
{
    CJsonHelpers::Ptr doc(cJSON_Parse(R"({"ae":{"Setting":{"Gain":2,"Tbl":[1,2]}}})"));
    IQModel model;
    JsonAttr g;
    g.setType("struct");
    model.addObject("/", g, doc.get());
    model.addObject("/ae", g, doc.get());
    model.addObject("/ae/Setting", g, doc.get());
    CJsonHelpers::Ptr patch(model.getGroup("/ae/Setting")->makeWritePatch());
    QCOMPARE(opPaths(patch.get()), (QStringList{"add /ae/Setting/Gain", "add /ae/Setting/Tbl"}));
    // The second operation is Tbl's, carrying the whole array.
    QCOMPARE(printed(cJSON_GetObjectItem(patch->child->next, "value")), QByteArray("[1,2]"));
    // The same patch is dumped to Write.json in the current folder, and it must match what was
    // returned.
    auto dumped = parseFile(QDir::current().filePath("Write.json"));
    QVERIFY(cJSON_Compare(dumped.get(), patch.get(), true));

    JsonAttr missing;
    missing.setType("struct");
    // A group whose path is absent from the document makes no patch, and Write.json then reads
    // back empty.
    IQGroup orphan("/nowhere", missing, doc.get(), nullptr);
    QVERIFY(!orphan.makeWritePatch());
    QCOMPARE(readAll(QDir::current().filePath("Write.json")), QByteArray());
}

void TestIQModel::noGroupAndForceReplacePatches()
{
    Loaded l{QString()};
    IQGroup *setting = l.model.getGroup("/ae/Setting");
    // makeWriteNoGroupPatch on /ae/Setting yields only Curve: Hidden is filtered, and the Inner
    // subgroup produces no operation.
    CJsonHelpers::Ptr noGroup(setting->makeWriteNoGroupPatch());
    QCOMPARE(opPaths(noGroup.get()), QStringList{"add /ae/Setting/Curve"}); // Hidden filtered, Inner left
    // Force-replace goes into Inner and writes its leaf g as a "replace" with value -2, while
    // Curve stays an "add".
    CJsonHelpers::Ptr force(setting->makeWriteForceReplacePatch());
    QCOMPARE(opPaths(force.get()), (QStringList{"add /ae/Setting/Curve", "replace /ae/Setting/Inner/g"}));
    QCOMPARE(printed(cJSON_GetObjectItem(force->child->next, "value")), QByteArray("-2"));
    // Each patch kind dumps to its own file in the current folder.
    QVERIFY(QFile::exists(QDir::current().filePath("WriteNoGroup.json")));
    auto dumped = parseFile(QDir::current().filePath("WriteForceReplace.json"));
    QVERIFY(cJSON_Compare(dumped.get(), force.get(), true));

    // A string member and a list: the string is replaced, list items are kept as item operations.
    IQGroup *ae = l.model.getGroup("/ae");
    CJsonHelpers::Ptr aePatch(ae->makeWriteNoGroupPatch());
    const QStringList ops = opPaths(aePatch.get());
    QVERIFY(ops.contains("replace /ae/Name"));
    QVERIFY(ops.contains("add /ae/Tbl"));
    QVERIFY(ops.contains("replace /ae/Lit")); // a literal bool goes with its value

    // For /lsc, force-replace reaches into list entries by index, down to the entry's name member.
    CJsonHelpers::Ptr tables(l.model.getGroup("/lsc")->makeWriteForceReplacePatch());
    QVERIFY(opPaths(tables.get()).contains("replace /lsc/tables/0/name"));

    // A group whose object has no members makes no patch and logs once.
    CJsonHelpers::Ptr empty(cJSON_Parse(R"({"e":{}})"));
    JsonAttr g;
    g.setType("struct");
    IQGroup hollow("/e", g, empty.get(), nullptr);
    MessageLog log;
    QVERIFY(!hollow.makeWriteNoGroupPatch());
    QCOMPARE(log.lines(), QStringList{"pNode has no child!"});
}

void TestIQModel::negativeNumbersAreWritten()
{
    CJsonHelpers::Ptr doc(cJSON_Parse(R"({"m":{"a":-1,"b":-1.5,"c":12345.678,"d":0}})"));
    IQModel model;
    JsonAttr g;
    g.setType("struct");
    model.addObject("/", g, doc.get());
    model.addObject("/m", g, doc.get());
    // Four f32 leaves holding negative, fractional, large and zero values must each yield one
    // operation.
    for (const char *name : {"a", "b", "c", "d"}) {
        JsonAttr leaf;
        leaf.setName(name);
        leaf.setType("f32");
        QVERIFY(model.addObject(QStringLiteral("/m/") + name, leaf, doc.get()));
    }
    CJsonHelpers::Ptr patch(model.getGroup("/m")->makeWriteForceReplacePatch());
    // A null patch counts as 0 here, so the comparison fails instead of dereferencing null.
    QCOMPARE(patch ? cJSON_GetArraySize(patch.get()) : 0, 4);
}

void TestIQModel::syncCopy()
{
    Loaded l;
    QVERIFY(l.ok);
    // The baseline is a deep copy of the loaded scene root, taken before the edit.
    CJsonHelpers::Ptr baseline(cJSON_Duplicate(l.model.rootGroup->root, true));
    l.model.getElement("/ae/Gain")->setUIntValue(99);
    // syncCopy compares the model at the path with the baseline and returns one "replace". It also
    // writes the new value into the baseline, so the next call on the same path returns an empty
    // array.
    CJsonHelpers::Ptr patch(l.model.syncCopy("/ae/Gain", baseline.get()));
    QVERIFY(patch);
    QCOMPARE(opPaths(patch.get()), QStringList{"replace /ae/Gain"});
    QCOMPARE(printed(l.model.findNode("/ae/Gain", baseline.get())), QByteArray("99"));
    CJsonHelpers::Ptr again(l.model.syncCopy("/ae/Gain", baseline.get()));
    QCOMPARE(printed(again.get()), QByteArray("[]"));
    // AutoWrite.json is read only after waitForDumps, and by then it holds the last, empty patch.
    PatchTools::waitForDumps();
    auto dumped = parseFile(QDir::current().filePath("AutoWrite.json"));
    QCOMPARE(printed(dumped.get()), QByteArray("[]"));

    MessageLog log;
    // An unknown path gives null and names the path in the log.
    QVERIFY(!l.model.syncCopy("/ae/Nope", baseline.get()));
    QCOMPARE(log.lines(), QStringList{"Can not find node: /ae/Nope"});

    CJsonHelpers::Ptr docCopy(cJSON_Duplicate(l.model.document, true));
    l.model.getElement("/sensor_calib/resolution/width")->setUIntValue(640);
    // syncCopyFrom compares the given subtree of the live document with the same subtree in the
    // copy; a single edit yields a single "replace".
    CJsonHelpers::Ptr partPatch(l.model.syncCopyFrom("/sensor_calib", l.model.document, docCopy.get()));
    QCOMPARE(opPaths(partPatch.get()), QStringList{"replace /sensor_calib/resolution/width"});
    log.clear();
    QVERIFY(!l.model.syncCopyFrom("/nope", l.model.document, docCopy.get()));
    QCOMPARE(log.lines(), QStringList{"Can not find node pOldRoot: /nope"});
}

void TestIQModel::saveErrors()
{
    const QString target = mDir.filePath("untouched.json");
    QVERIFY(writeAll(target, "old"));
    IQModel empty;
    // The checks run in this order: with no description the error is "UI file is empty!"; with a
    // description but no IQ it is "IQ file is empty!". In both cases the target keeps its old
    // bytes.
    QVERIFY(!empty.saveIQFile(target));
    QCOMPARE(empty.lastError(), QStringLiteral("UI file is empty!"));
    Loaded noIQ{QString()};
    QVERIFY(!noIQ.model.saveIQFile(target));
    QCOMPARE(noIQ.model.lastError(), QStringLiteral("IQ file is empty!"));
    QCOMPARE(readAll(target), QByteArray("old"));
}

void TestIQModel::saveRoundTrip()
{
    // Saving an unedited model must reproduce the whole IQ file for each of three scenes,
    // including other scenes and members the description lacks.
    for (const QString scene : {"/main_scene/0/sub_scene/0", "/main_scene/0/sub_scene/1", "/main_scene/1/sub_scene/0"}) {
        Loaded l(scene);
        QVERIFY(l.ok);
        const QString out = mDir.filePath("roundtrip.json");
        QVERIFY2(l.model.saveIQFile(out), qPrintable(l.model.lastError()));
        auto saved = parseFile(out);
        auto original = parseFile(path("iq_isp21.json"));
        QVERIFY2(cJSON_Compare(saved.get(), original.get(), true), qPrintable(scene));
        // Text outside Latin-1 comes back byte for byte.
        if (scene.endsWith("sub_scene/0") && scene.startsWith("/main_scene/0"))
            QVERIFY(readAll(out).contains(QByteArray("D\xc3\xa4mmerung \xe6\x97\xa5")));
    }
}

void TestIQModel::saveOneEdit()
{
    Loaded l;
    l.model.getElement("/ae/Setting/Inner/g")->setIntValue(-9);
    l.model.getElement("/lsc/big")->setUIntValue(4000000000u);
    const QString out = mDir.filePath("edited.json");
    QVERIFY(l.model.saveIQFile(out));
    auto saved = parseFile(out);
    auto expected = parseFile(path("iq_isp21.json"));
    // The expectation is the original file edited at the same two places, inside the loaded
    // scene's scene_isp21 node.
    cJSON *scene = IQModel::findNode("/main_scene/0/sub_scene/0/scene_isp21", expected.get());
    cJSON_SetNumberHelper(IQModel::findNode("/ae/Setting/Inner/g", scene), -9);
    // 4000000000 exceeds the signed 32-bit range, yet it must be saved as plain integer digits and
    // read back through uintValue.
    cJSON_SetNumberHelper(IQModel::findNode("/lsc/big", scene), 4000000000.0);
    QVERIFY(cJSON_Compare(saved.get(), expected.get(), true));
    QVERIFY(readAll(out).contains("4000000000"));

    // Reload: every value and unknown member is there.
    IQModel again;
    JsonParser p(&again);
    QVERIFY(p.loadUIFile(path("ui_isp21.json")));
    QVERIFY(p.NewIQ(out, "/main_scene/0/sub_scene/0"));
    QCOMPARE(again.getElement("/ae/Setting/Inner/g")->intValue(), -9);
    QCOMPARE(again.getElement("/lsc/big")->uintValue(), 4000000000u);
    // Reloading from the saved file shows a member the description does not describe still in
    // place.
    QCOMPARE(printed(IQModel::findNode("/main_scene/0/sub_scene/0/scene_isp21/ae/Setting/vendor", again.loadedIQ)),
             QByteArray("\"keep me\""));
}

void TestIQModel::saveCarriesPartsNotUapi()
{
    Loaded l;
    l.model.getElement("/sensor_calib/resolution/width")->setUIntValue(4000);
    l.model.getElement("/module_calib/lens")->setStringValue("fisheye");
    l.model.getElement("/sys_static_cfg/algoSwitch/enable")->setBoolValue(true);
    // Edits in sensor_calib, module_calib and sys_static_cfg are saved, but the uapi value set to
    // false still reads 1 in the output.
    l.model.getElement("/uapi/0/ae_uapi/manual")->setBoolValue(false);
    const QString out = mDir.filePath("parts.json");
    QVERIFY(l.model.saveIQFile(out));
    auto saved = parseFile(out);
    QCOMPARE(printed(IQModel::findNode("/sensor_calib/resolution/width", saved.get())), QByteArray("4000"));
    QCOMPARE(printed(IQModel::findNode("/sensor_calib/vendor_id", saved.get())), QByteArray("77"));
    QCOMPARE(printed(IQModel::findNode("/module_calib/lens", saved.get())), QByteArray("\"fisheye\""));
    QCOMPARE(printed(IQModel::findNode("/sys_static_cfg/algoSwitch/enable", saved.get())), QByteArray("1"));
    QCOMPARE(printed(IQModel::findNode("/uapi/0/ae_uapi/manual", saved.get())), QByteArray("1"));
    // Another scene, the unmodeled vendor_id and the trailing member all come through unchanged.
    QCOMPARE(printed(IQModel::findNode("/main_scene/1/sub_scene/0/scene_isp21/ae/Gain", saved.get())), QByteArray("128"));
    QCOMPARE(printed(IQModel::findNode("/trailer", saved.get())), QByteArray("{\"kept\":[1,2,3]}"));
}

void TestIQModel::saveIntoOtherSceneName()
{
    QTemporaryDir dir;
    const QString ui = variant(dir, "ui_isp21.json", "ui20.json", "\"scene_isp21\"", "\"scene_isp20\"");
    Loaded l("/main_scene/0/sub_scene/1", ui);
    QVERIFY(l.ok);
    // The description names the scene node scene_isp20, and the loaded root takes that name, while
    // the file holds scene_isp21.
    QCOMPARE(QByteArray(l.model.rootGroup->root->string), QByteArray("scene_isp20"));
    l.model.getElement("/ae/Gain")->setUIntValue(7);
    const QString out = dir.filePath("out.json");
    QVERIFY(l.model.saveIQFile(out));
    auto saved = parseFile(out);
    // The save writes into the file's scene_isp21 node and adds no scene_isp20 node.
    QCOMPARE(printed(IQModel::findNode("/main_scene/0/sub_scene/1/scene_isp21/ae/Gain", saved.get())), QByteArray("7"));
    QVERIFY(!IQModel::findNode("/main_scene/0/sub_scene/1/scene_isp20", saved.get()));
}

void TestIQModel::saveListChanges()
{
    Loaded l;
    IQGroupArray *tables = l.model.getGroupArray("/lsc/tables");
    tables->removeEntity(0);
    // appendEntityCopy(1) copies the entity that stands at index 1 after the removal. The copy
    // lands at index 2, where it is renamed.
    tables->appendEntityCopy(1);
    l.model.getElement("/lsc/tables/2/name")->setStringValue("NEW");
    const QString out = mDir.filePath("lists.json");
    QVERIFY(l.model.saveIQFile(out));
    auto saved = parseFile(out);
    cJSON *list = IQModel::findNode("/main_scene/0/sub_scene/0/scene_isp21/lsc/tables", saved.get());
    QCOMPARE(cJSON_GetArraySize(list), 3);
    QCOMPARE(printed(IQModel::findNode("/0/name", list)), QByteArray("\"D65\""));
    QCOMPARE(printed(IQModel::findNode("/1/data", list)), QByteArray("[30,31,32,33]"));
    QCOMPARE(printed(IQModel::findNode("/2/name", list)), QByteArray("\"NEW\""));

    // Entities are removed from the highest index down, so the second index still names the
    // intended entity; the saved list shrinks to one.
    tables->removeEntity(2);
    tables->removeEntity(1);
    QVERIFY(l.model.saveIQFile(out));
    saved = parseFile(out);
    list = IQModel::findNode("/main_scene/0/sub_scene/0/scene_isp21/lsc/tables", saved.get());
    QCOMPARE(cJSON_GetArraySize(list), 1);
}

void TestIQModel::failedSaveKeepsOldFile()
{
    Loaded l;
    // A target in a missing folder fails, and lastError names the file.
    QVERIFY(!l.model.saveIQFile(mDir.filePath("no/such/dir/out.json")));
    QVERIFY(l.model.lastError().startsWith("Can not open file: "));

    // A target that is a folder cannot be replaced; the folder stays as it was.
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("taken"));
    QVERIFY(writeAll(dir.filePath("taken/inside"), "x"));
    // A folder as the target fails, and the file inside it keeps its bytes.
    QVERIFY(!l.model.saveIQFile(dir.filePath("taken")));
    QCOMPARE(readAll(dir.filePath("taken/inside")), QByteArray("x"));
}

void TestIQModel::lengthCompanionsLeftStale_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QStringList>("expected"); // "<member of ccm> <value>", "absent" where the file has none
    // iq_companions.json as loaded: gains_len is wrong in the file, CWF's list has no companion.
    const QStringList loaded{"lights_len 3",        "yuvLights_len 3",     "gains_len 7",
                             "lights/0/used_len 2", "lights/1/used_len 1", "lights/2/used_len absent"};
    // Copies the loaded lines and replaces each one whose member, the text before the first space,
    // matches a change. For example, with({"gains_len 3"}) turns "gains_len 7" into "gains_len 3"
    // and keeps the other five lines.
    auto with = [&](const QStringList &changes) {
        QStringList out = loaded;
        for (const QString &change : changes)
            for (QString &line : out)
                if (line.section(' ', 0, 0) == change.section(' ', 0, 0))
                    line = change;
        return out;
    };
    QTest::newRow("nothing rewritten keeps every companion") << "level" << loaded;
    QTest::newRow("list shortened") << "yuvLights 2" << with({"yuvLights_len 2"});
    QTest::newRow("list lengthened") << "yuvLights 4" << with({"yuvLights_len 4"});
    QTest::newRow("number list rewritten") << "gains 3" << with({"gains_len 3"});
    QTest::newRow("a light's list shortened") << "A_74 unticked" << with({"lights/0/used_len 1"});
    QTest::newRow("lights change places") << "A and D65 swapped" << with({"lights/0/used_len 1", "lights/1/used_len 2"});
    // Written out in full because indices shift: D65 moves to index 0 with its own companion, and
    // CWF at index 1 has none.
    QTest::newRow("a light removed") << "A removed"
                                     << QStringList{"lights_len 2", "yuvLights_len 3", "gains_len 7",
                                                    "lights/0/used_len 1", "lights/1/used_len absent"};
    // The copy of entry 0 lands at index 3 with four used names, so both lights_len and its own
    // companion read 4.
    QTest::newRow("a light appended") << "TL84 appended" << with({"lights_len 4", "lights/3/used_len 4"});
    // CWF's entry has no companion, so shortening its list adds none.
    QTest::newRow("a light without a companion keeps none") << "CWF shortened" << loaded;
}

// The IQ file keeps a plain "<array>_len" beside some arrays. A Save wrote only the arrays
// the description describes, so a list of four names stood beside a length of six, and a
// light that moved to another place took the length of the light that stood there before.
// Every array the Save rewrites has its companion set to its length, in the object where
// it stands; the others, and companions the file lacks, stay as they are.
void TestIQModel::lengthCompanionsLeftStale()
{
    QFETCH(QString, edit);
    QFETCH(QStringList, expected);
    IQModel model;
    JsonParser parser(&model);
    QVERIFY(parser.loadUIFile(path("ui_companions.json")));
    QVERIFY(parser.NewIQ(path("iq_companions.json"), "/main_scene/0/sub_scene/0"));
    // Sets the name and used list of the light at the given index of /ccm/lights.
    auto light = [&](int index, const QString &name, const QStringList &used) {
        const QString entity = QStringLiteral("/ccm/lights/%1/").arg(index);
        QVERIFY(model.getElement(entity + "name"));
        model.getElement(entity + "name")->setStringValue(name);
        model.getElement(entity + "used")->setStringList(used);
    };
    if (edit == "level") {
        model.getElement("/ccm/level")->setUIntValue(2);
    } else if (edit.startsWith("yuvLights")) {
        const QStringList names{"A", "D65", "CWF", "TL84"};
        // yuvLights gets the first N of the four names, where N follows the space: "yuvLights 2"
        // gives A and D65.
        model.getElement("/ccm/yuvLights")->setStringList(names.mid(0, edit.section(' ', 1).toInt()));
    } else if (edit == "gains 3") {
        model.getElement("/ccm/gains")->setUIntArray({5, 6, 7});
    } else if (edit == "A_74 unticked") {
        light(0, "A", {"A_100"});
    } else if (edit == "A and D65 swapped") {
        light(0, "D65", {"D65_100"});
        light(1, "A", {"A_100", "A_74"});
    } else if (edit == "A removed") {
        model.getGroupArray("/ccm/lights")->removeEntity(0);
    } else if (edit == "TL84 appended") {
        // The list holds three lights, so the copy of entry 0 lands at index 3.
        model.getGroupArray("/ccm/lights")->appendEntityCopy(0);
        light(3, "TL84", {"TL84_100", "TL84_74", "TL84_50", "TL84_25"});
    } else if (edit == "CWF shortened") {
        light(2, "CWF", {"CWF_100"});
    } else {
        // An edit text that matches no branch fails the row.
        QFAIL(qPrintable("no such edit: " + edit));
    }
    const QString out = mDir.filePath("companions.json");
    QVERIFY2(model.saveIQFile(out), qPrintable(model.lastError()));
    auto saved = parseFile(out);
    cJSON *ccm = IQModel::findNode("/main_scene/0/sub_scene/0/scene_isp21/ccm", saved.get());
    QVERIFY(ccm);
    QStringList got;
    // Each expected member is looked up under the saved ccm. A missing one prints "absent", so the
    // two lists line up line by line.
    for (const QString &line : expected) {
        const QString member = line.section(' ', 0, 0);
        const cJSON *node = IQModel::findNode("/" + member, ccm);
        got << member + ' ' + (node ? QString::fromUtf8(printed(node)) : QStringLiteral("absent"));
    }
    QCOMPARE(got, expected);
}

void TestIQModel::entriesPairedByIndex_data()
{
    // The names in order; a name listed twice stands for two entries with that name.
    QTest::addColumn<QStringList>("order"); // the lights a calibration writes, in its order
    QTest::addColumn<QStringList>("expected"); // the saved entries as text
    // iq_entries.json: every light holds "tagLight", which the description does not
    // describe; D65 holds "door" too; A is named twice; CWF has no "used_len".
    const QByteArray a = R"({"name":"A","used":["A_100","A_74"],"used_len":2,"tagLight":"A"})";
    const QByteArray d65 = R"({"name":"D65","used":["D65_100"],"used_len":1,"tagLight":"D65","door":{"type":"OUTDOOR"}})";
    const QByteArray a2 = R"({"name":"A","used":["A_50"],"used_len":1,"tagLight":"A, second"})";
    const QByteArray cwf = R"({"name":"CWF","used":["CWF_100","CWF_74","CWF_50"],"tagLight":"CWF"})";
    auto texts = [](std::initializer_list<QByteArray> list) {
        QStringList out;
        for (const QByteArray &t : list)
            out << QString::fromUtf8(t);
        return out;
    };
    QTest::newRow("D65 moved first") << QStringList{"D65", "A", "A", "CWF"} << texts({d65, a, a2, cwf});
    QTest::newRow("D65 removed") << QStringList{"A", "A", "CWF"} << texts({a, a2, cwf});
    // A is held twice but named once here, so only its first entry is saved, whole, and the second
    // is dropped.
    QTest::newRow("a name held twice kept once: its first entry") << QStringList{"CWF", "A", "D65"} << texts({cwf, a, d65});
    // The new TL84 entry holds only the described members, name, used and used_len, with no
    // tagLight.
    QTest::newRow("a light appended holds only what is described")
        << QStringList{"A", "D65", "A", "CWF", "TL84"}
        << texts({a, d65, a2, cwf, R"({"name":"TL84","used":["TL84_100","TL84_74","TL84_50"],"used_len":3})"});
    QTest::newRow("a light appended after a light without a companion")
        << QStringList{"CWF", "TL84"} << texts({cwf, R"({"name":"TL84","used":["TL84_100","TL84_74","TL84_50"],"used_len":3})"});
}

// A Save merged the model's entry k of a list into the file's entry k, so members the
// description does not describe stayed at their index when lights moved or left, and
// a light a calibration appended was a copy of entry 0 (its members and its "_len").
// Entries of a named list go with their names, whole; a new light is what the
// description describes with what was written into it.
void TestIQModel::entriesPairedByIndex()
{
    QFETCH(QStringList, order);
    QFETCH(QStringList, expected);
    IQModel model;
    JsonParser parser(&model);
    QVERIFY(parser.loadUIFile(path("ui_companions.json")));
    QVERIFY(parser.NewIQ(path("iq_entries.json"), "/main_scene/0/sub_scene/0"));
    const QString list = QStringLiteral("/ccm/lights");
    // As a calibration writer does: the lists its records hold, read by occurrence.
    QList<QPair<QString, QStringList>> held;
    // Collects each entity's name and used list in file order, as entryCount and entry address
    // them.
    for (int i = 0; i < CalibMapping::entryCount(model, list); ++i)
        held << qMakePair(model.getElement(CalibMapping::entry(list, i, "/name"))->stringValue(),
                          model.getElement(CalibMapping::entry(list, i, "/used"))->stringList());
    QList<QStringList> used;
    // For each name, the first record still held with that name is taken and removed from held. A
    // name listed twice therefore gets its two records in file order. A name not held gets three
    // made-up used names: TL84 gives TL84_100, TL84_74 and TL84_50.
    for (const QString &name : order) {
        int from = -1;
        for (int j = 0; j < held.size() && from < 0; ++j)
            if (held.at(j).first == name)
                from = j;
        used << (from < 0 ? QStringList{name + "_100", name + "_74", name + "_50"} : held.takeAt(from).second);
    }
    // rewriteList reshapes the list to the order's names before the values are written in by
    // index.
    QVERIFY(CalibMapping::rewriteList(model, list, order));
    for (int i = 0; i < order.size(); ++i) {
        model.getElement(CalibMapping::entry(list, i, "/name"))->setStringValue(order.at(i));
        model.getElement(CalibMapping::entry(list, i, "/used"))->setStringList(used.at(i));
    }
    const QString out = mDir.filePath("entries.json");
    QVERIFY2(model.saveIQFile(out), qPrintable(model.lastError()));
    auto saved = parseFile(out);
    cJSON *lights = IQModel::findNode("/main_scene/0/sub_scene/0/scene_isp21/ccm/lights", saved.get());
    QStringList got;
    // Each saved entry is printed compactly, so member order and every member count in the
    // comparison.
    for (const cJSON *entry = lights ? lights->child : nullptr; entry; entry = entry->next)
        got << QString::fromUtf8(CJsonHelpers::print(entry, false));
    QCOMPARE(got, expected);
    // lights_len must equal the number of lights written.
    QCOMPARE(printed(IQModel::findNode("/main_scene/0/sub_scene/0/scene_isp21/ccm/lights_len", saved.get())),
             QByteArray::number(order.size()));
}

QTEST_GUILESS_MAIN(TestIQModel)
#include "tst_iqmodel.moc"
