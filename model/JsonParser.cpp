/*
 * Builds an IQModel from a JSON description and fills it with values from IQ files, sensor lists
 * and board replies. Loading a description parses the file, then buildDocument walks the scene and
 * the top-level parts. Each member with an "@" attribute member beside it becomes a model object,
 * and the attribute is detached into the model. Each element is then checked against its
 * attributes before a pristine copy of the description is kept. Value loads follow one order:
 * validate the whole input first and change the model only after that, so input that does not fit
 * leaves the values as they were. Public entry points hold an IQLocker on model->pathMap while
 * they touch the model, and every failure goes through fail, which records the message on the
 * parser and on the model.
 */
#include "JsonParser.h"

#include "CJsonHelpers.h"
#include "IQModel.h"
#include "JsonPointer.h"
#include "RegularFile.h"
#include "SafeSave.h"

#include "cJSON.h"

#include <QDebug>

#include <strings.h>

#include <limits>

namespace {

// validateValue checks this on every list it meets, so a longer list fails the whole load before
// anything is written.
constexpr int kMaxListEntries = 4096;   // entities a loaded list or reply may bring
// The most values a whole description may declare: the real ones declare about 2,600,
// so this leaves a margin of three thousand times while it bounds what a small file can
// make the program allocate.
constexpr qint64 kMaxDescriptionValues = qint64(1) << 23;

// Types that buildObjects registers as elements without looking into their value. struct and
// struct_list are handled separately, and any other type builds no object.
const char *const kLeafTypes[] = {"bool", "enum", "string", "u8", "u16", "u32",
                                  "s8",   "s16",  "s32",    "f32", "f64"};

bool isLeafType(const QString &type)
{
    for (const char *t : kLeafTypes)
        if (type == QLatin1String(t))
            return true;
    return false;
}

// An empty buffer gives null without calling cJSON, and so does text that fails to parse. The
// returned pointer owns the tree.
CJsonHelpers::Ptr parseBytes(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return nullptr;
    return CJsonHelpers::Ptr(cJSON_ParseWithLength(bytes.constData(), size_t(bytes.size())));
}

// Where parsing stopped, as "line L, column C" (both from 1).
QString positionOf(const QByteArray &bytes, qint64 offset)
{
    qint64 line = 1;
    qint64 lineStart = 0;
    for (qint64 i = 0; i < offset && i < bytes.size(); ++i) {
        if (bytes.at(int(i)) == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    return QStringLiteral("line %1, column %2").arg(line).arg(offset - lineStart + 1);
}

// Null members and array items, which have no name, give an empty string.
QString memberName(const cJSON *member)
{
    return member && member->string ? QString::fromUtf8(member->string) : QString();
}

cJSON *firstSceneMember(cJSON *node)
{
    return CJsonHelpers::firstMemberContaining(node, "scene_isp");
}

// The attribute member "@" + name of object; looks beside member first, where
// descriptions keep it.
cJSON *findAttrMember(cJSON *object, cJSON *member, const QByteArray &attrName)
{
    // Both the neighbour check and cJSON_GetObjectItem ignore case. The test near != member keeps
    // a member from matching itself.
    for (cJSON *near : {member->next, member->prev}) {
        if (near && near != member && near->string && strcasecmp(near->string, attrName.constData()) == 0)
            return near;
    }
    return cJSON_GetObjectItem(object, attrName.constData());
}

// Returns the first object whose isNamed accepts the name; callers skip input members that match
// nothing.
IQObject *childNamed(const QList<IQObject *> &objects, const QString &name)
{
    for (IQObject *object : objects)
        if (object->isNamed(name))
            return object;
    return nullptr;
}

// Where a value being checked lies: the path is put together only when a message
// needs it.
struct ValuePath
{
    // Each path is a chain of ValuePath values on the callers' stacks, so a path lives only as
    // long as the validateValue call that made it. Only the root has base set.
    const ValuePath *parent = nullptr;
    const QString *base = nullptr; // the path of the object checked first
    const cJSON *member = nullptr; // a member below parent, or
    int index = -1;                // an item below parent

    // Walks up to the root, then appends each item index or member name through JsonPointer on the
    // way back. The work is done only for a value that fails.
    QString text() const
    {
        if (base)
            return *base;
        const QString up = parent->text();
        return index >= 0 ? JsonPointer::item(up, index) : JsonPointer::child(up, memberName(member));
    }
};

// Whether value can be loaded into object without changing the model's shape
// against its description; why says where (at, the value's path) and why not.
bool validateValue(IQObject *object, const cJSON *value, QString *why, const ValuePath &at, bool fromFile)
{
    // Elements judge the value themselves. fromFile picks the source, so a reply may carry what a
    // file may not.
    if (object->isElement()) {
        QString reason;
        if (static_cast<IQElement *>(object)->fits(value, &reason, fromFile ? IQElement::Source::IQFile : IQElement::Source::Reply))
            return true;
        *why = at.text() + QStringLiteral(": ") + reason;
        return false;
    }
    if (IQGroupArray *array = object->asGroupArray()) {
        if (!cJSON_IsArray(value)) {
            *why = at.text() + QStringLiteral(": a list was expected");
            return false;
        }
        const int n = cJSON_GetArraySize(value);
        // The count is checked before any entry, so a list of 5,000 entries fails even if each
        // entry would fit.
        if (n > kMaxListEntries) {
            *why = at.text() + QStringLiteral(": the list holds %1 entries, at most %2 are taken").arg(n).arg(kMaxListEntries);
            return false;
        }
        // Without a template entity there is nothing to check the entries against.
        if (array->entities.isEmpty())
            return true;
        // Each entry is checked against the first entity, which serves as the template for the
        // list's shape.
        const QList<IQObject *> &templ = array->entities.first();
        int index = 0;
        for (const cJSON *item = value->child; item; item = item->next, ++index) {
            const ValuePath itemPath{&at, nullptr, nullptr, index};
            if (!cJSON_IsObject(item)) {
                *why = itemPath.text() + QStringLiteral(": a list entry is not an object");
                return false;
            }
            // Members that no template child is named after are skipped, not rejected.
            for (const cJSON *member = item->child; member; member = member->next)
                if (IQObject *target = childNamed(templ, memberName(member)))
                    if (!validateValue(target, member, why, ValuePath{&itemPath, nullptr, member}, fromFile))
                        return false;
        }
        return true;
    }
    // A group value must be an object; its unknown members are skipped in the same way.
    if (!cJSON_IsObject(value)) {
        *why = at.text() + QStringLiteral(": an object was expected");
        return false;
    }
    for (const cJSON *member = value->child; member; member = member->next)
        if (IQObject *target = childNamed(object->children, memberName(member)))
            if (!validateValue(target, member, why, ValuePath{&at, nullptr, member}, fromFile))
                return false;
    return true;
}

// A value read from a file (fromFile) must fit exactly; a reply may carry more items
// than a fixed array declares.
bool validateValue(IQObject *object, const cJSON *value, QString *why, bool fromFile = true)
{
    // The path starts at the object's own full path, so messages give the model path of the
    // failing value.
    return validateValue(object, value, why, ValuePath{nullptr, &object->fullPath}, fromFile);
}

// checked: validateValue has passed value for object.
void loadInto(IQObject *object, const cJSON *value, bool checked = false)
{
    // checked is passed on unchanged; callers pass true only after validateValue has accepted this
    // value.
    if (IQGroupArray *array = object->asGroupArray())
        array->loadFromJson(value, checked);
    else if (object->isGroup())
        static_cast<IQGroup *>(object)->loadFromJson(value, checked);
    else
        static_cast<IQElement *>(object)->updateFromJson(value, checked);
}

void shrinkLists(IQObject *object)
{
    if (IQGroupArray *array = object->asGroupArray()) {
        // Each list keeps one entity, and only that remaining template is searched further, so
        // nested lists shrink too.
        array->truncateEntities(1);
        if (!array->entities.isEmpty())
            for (IQObject *member : array->entities.first())
                shrinkLists(member);
    } else if (object->isGroup()) {
        for (IQObject *child : object->children)
            shrinkLists(child);
    }
}

// A list read from the board has the board's length: after the values are loaded, each
// list under object keeps as many entities as value holds (an empty list keeps its
// template entity).
void trimListsToReply(IQObject *object, const cJSON *value)
{
    if (IQGroupArray *array = object->asGroupArray()) {
        // A value that is not an array leaves the list as it was loaded.
        if (!cJSON_IsArray(value))
            return;
        const int n = cJSON_GetArraySize(value);
        if (n > 0)
            array->truncateEntities(n);
        int index = 0;
        // Stops at whichever runs out first, the reply's items or the list's entities, and
        // recurses member by member into each entity.
        for (const cJSON *item = value->child; item && index < array->entities.size(); item = item->next, ++index)
            for (const cJSON *member = item->child; member; member = member->next)
                if (IQObject *target = childNamed(array->entities.at(index), memberName(member)))
                    trimListsToReply(target, member);
    } else if (object->isGroup()) {
        // A scalar value has no child, so the loop does nothing for it.
        for (const cJSON *member = value->child; member; member = member->next)
            if (IQObject *target = childNamed(object->children, memberName(member)))
                trimListsToReply(target, member);
    }
}

// Top-level parts outside the scene that reset, snapshot and IQ loading handle. buildDocument also
// builds "/uapi/0", but it is not among these.
const char *const kSystemParts[] = {"/sensor_calib", "/module_calib", "/sys_static_cfg"};

} // namespace

JsonParser::JsonParser(IQModel *boundModel) : model(boundModel)
{
}

// Always returns false, so callers can return fail(...) directly. The model gets the message only
// when one is bound.
bool JsonParser::fail(const QString &message)
{
    qDebug().noquote() << message;
    mLastError = message;
    if (model)
        model->setLastError(message);
    return false;
}

QByteArray JsonParser::readFile(const QString &path, QString *why)
{
    QByteArray bytes = readRegularFile(path, why);
    // A UTF-8 byte order mark is dropped. A UTF-16 mark in either byte order makes the rest be
    // read as 16-bit units and re-encoded as UTF-8 for cJSON.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        const bool little = bytes.startsWith("\xFF\xFE");
        QString text;
        text.reserve(bytes.size() / 2);
        // Starts after the two mark bytes and stops before a lone trailing byte, which is dropped.
        // A surrogate pair stays as two units, and toUtf8 joins them into one character.
        for (int i = 2; i + 1 < bytes.size(); i += 2) {
            const ushort unit = little ? ushort(uchar(bytes[i]) | (uchar(bytes[i + 1]) << 8))
                                       : ushort((uchar(bytes[i]) << 8) | uchar(bytes[i + 1]));
            text.append(QChar(unit));
        }
        bytes = text.toUtf8();
    }
    return bytes;
}

CJsonHelpers::Ptr JsonParser::parseFile(const QString &path, QString *why)
{
    // A read error is told apart from an empty file by the unread message, not by the byte count.
    QString unread;
    const QByteArray bytes = readFile(path, &unread);
    if (!unread.isEmpty()) {
        *why = path + QStringLiteral(": ") + unread;
        return nullptr;
    }
    if (bytes.isEmpty()) {
        *why = path + QStringLiteral(": the file is empty");
        return nullptr;
    }
    const char *end = nullptr;
    // The last argument lets text follow the parsed value; on failure cJSON sets end to the point
    // where parsing stopped.
    CJsonHelpers::Ptr doc(cJSON_ParseWithLengthOpts(bytes.constData(), size_t(bytes.size()), &end, false));
    if (!doc) {
        // Without an end position, the error is placed at the end of the text. An offset at or
        // past the last byte adds the note that the text ends too early.
        const qint64 offset = end ? qint64(end - bytes.constData()) : bytes.size();
        *why = QStringLiteral("%1: not valid JSON at %2%3")
                   .arg(path, positionOf(bytes, offset),
                        offset >= bytes.size() ? QStringLiteral(" (the text ends too early)") : QString());
        return nullptr;
    }
    return doc;
}

QString JsonParser::joinPath(const QString &basePath, const cJSON *member)
{
    // A null or unnamed member leaves the path as it is.
    if (!member || !member->string)
        return basePath;
    const QString token = JsonPointer::escapeToken(QString::fromUtf8(member->string));
    // Avoids a double slash under the root: "/" with "ae" gives "/ae", and "/ae" with "gain" gives
    // "/ae/gain". Member names are escaped as path tokens.
    if (basePath.endsWith(QLatin1Char('/')))
        return basePath + token;
    return basePath + QLatin1Char('/') + token;
}

bool JsonParser::registerObject(const QString &fullPath, const JsonAttr &attr)
{
    // A refused object returns false, so buildObjects does not descend into it. root is the node
    // the new object is placed under.
    if (!model->addObject(fullPath, attr, root))
        return false;
    // Only elements take a starting value from the description here.
    if (IQElement *element = model->getElement(fullPath))
        element->loadFromJson();
    return true;
}

void JsonParser::buildObjects(const QString &parentPath, cJSON *object)
{
    // Once a size limit has been hit, the whole walk stops, both here and in the loop condition,
    // so the recursion unwinds without building more.
    if (!object || !mOversize.isEmpty())
        return;
    for (cJSON *member = object->child; member && mOversize.isEmpty(); member = member->next) {
        // Attribute members themselves are never parameters.
        if (!member->string || member->string[0] == '@')
            continue;
        const QByteArray attrName = QByteArray("@").append(member->string);
        cJSON *attrMember = findAttrMember(object, member, attrName);
        if (!attrMember)
            continue; // not a parameter
        // Detaching removes the attribute from the description, so the pristine copy and later
        // snapshots no longer hold it; the model keeps it alive in attrItems. cJSON updates
        // member->next, so the loop goes on past the removed attribute.
        cJSON_DetachItemViaPointer(object, attrMember);
        model->attrItems.append(attrMember);

        const QString fullPath = joinPath(parentPath, member);
        const JsonAttr attr(attrMember);
        const QString type = attr.type();
        // Negative counts are taken as 0 and the product is 64-bit; a 17 x 17 member adds 289. One
        // member over kMaxDeclaredValues, or a running total over kMaxDescriptionValues
        // (8,388,608), stops the build with a message in mOversize.
        const qint64 declared = qint64(qMax(attr.rows, 0)) * qint64(qMax(attr.cols, 0));
        if (declared > JsonAttr::kMaxDeclaredValues) {
            mOversize = QStringLiteral("%1 declares %2 x %3 values; a member may declare at most %4.")
                            .arg(fullPath).arg(attr.rows).arg(attr.cols).arg(JsonAttr::kMaxDeclaredValues);
            return;
        }
        mDeclaredValues += declared;
        if (mDeclaredValues > kMaxDescriptionValues) {
            mOversize = QStringLiteral("The members up to %1 declare more than %2 values in all; a description may declare at most that.")
                            .arg(fullPath).arg(kMaxDescriptionValues);
            return;
        }
        // A struct needs an object value; its members are built under its own path.
        if (type == QLatin1String("struct")) {
            if (cJSON_IsObject(member) && registerObject(fullPath, attr))
                buildObjects(fullPath, member);
        } else if (type == QLatin1String("struct_list")) {
            if (!cJSON_IsArray(member))
                continue;
            // Only the first entry of a struct list stays in the description and the others are
            // deleted. The first entry becomes the template entity, built under item 0 of the
            // path.
            while (cJSON_GetArraySize(member) > 1)
                cJSON_DeleteItemFromArray(member, 1);
            cJSON *first = member->child;
            if (first && cJSON_IsObject(first) && registerObject(fullPath, attr))
                buildObjects(JsonPointer::item(fullPath, 0), first);
        } else if (isLeafType(type)) {
            // Leaf types are registered whatever their value; checkElements tests the value later.
            // Any other type builds nothing.
            registerObject(fullPath, attr);
        }
    }
}

// Checks the value each element took from the description against the element's own attributes,
// through every list entity and child. The first element that does not fit fails the check with
// its path.
bool JsonParser::checkElements(IQObject *object)
{
    if (object->isElement()) {
        cJSON *node = object->node();
        QString why;
        if (node && !static_cast<IQElement *>(object)->fits(node, &why, IQElement::Source::Description))
            return fail(QStringLiteral("The UI file does not fit its attributes: %1: %2").arg(object->fullPath, why));
        return true;
    }
    if (IQGroupArray *array = object->asGroupArray()) {
        for (const QList<IQObject *> &entity : array->entities)
            for (IQObject *member : entity)
                if (!checkElements(member))
                    return false;
        return true;
    }
    for (IQObject *child : object->children)
        if (!checkElements(child))
            return false;
    return true;
}

bool JsonParser::buildDocument(cJSON *document, bool sensorCalibOnly)
{
    // The size counters start fresh for each description, because buildObjects only adds to them.
    mOversize.clear();
    mDeclaredValues = 0;
    // The document is handed to the model before anything is built.
    model->document = document;
    QList<IQObject *> built;

    if (!sensorCalibOnly) {
        // scene_isp20 is taken when present, and scene_isp21 otherwise.
        cJSON *sub = IQModel::findNode(QStringLiteral("/main_scene/0/sub_scene/0"), document);
        cJSON *scene = sub ? cJSON_GetObjectItem(sub, "scene_isp20") : nullptr;
        if (!scene && sub)
            scene = cJSON_GetObjectItem(sub, "scene_isp21");
        if (!scene || !cJSON_IsObject(scene)) {
            model->clear();
            return fail(QStringLiteral("The UI file has no scene group (/main_scene/0/sub_scene/0/scene_isp20 or scene_isp21)."));
        }
        // registerObject reads root for every object built under the scene.
        root = scene;
        JsonAttr rootAttr;
        rootAttr.setType(QStringLiteral("struct"));
        rootAttr.setUiModule(QStringLiteral("normal_ui_style"));
        // The scene itself becomes the root group at "/".
        model->addObject(QStringLiteral("/"), rootAttr, scene);
        buildObjects(QStringLiteral("/"), scene);
        built.append(model->rootGroup);
    }

    struct Part { const char *path; const char *name; };
    static const Part parts[] = {{"/sensor_calib", "sensor_calib"},
                                 {"/module_calib", "module_calib"},
                                 {"/uapi/0", "uapi0"},
                                 {"/sys_static_cfg", "sys_static_cfg"}};
    for (const Part &part : parts) {
        const QString path = QLatin1String(part.path);
        // With sensorCalibOnly, only the "/sensor_calib" part is built and no scene is needed.
        if (sensorCalibOnly && path != QLatin1String("/sensor_calib"))
            continue;
        // uapi is looked up by a path that goes through an array. The other parts are top-level
        // members, found by name with cJSON's case-insensitive lookup.
        cJSON *node = path == QLatin1String("/uapi/0") ? IQModel::findNode(path, document)
                                                       : cJSON_GetObjectItem(document, part.name);
        // A missing part is skipped without an error.
        if (!node || !cJSON_IsObject(node))
            continue;
        root = document;
        JsonAttr attr;
        attr.setName(QLatin1String(part.name));
        attr.setType(QStringLiteral("struct"));
        attr.setUiModule(QStringLiteral("normal_ui_style"));
        IQGroup *group = model->addPartGroup(path, attr, document);
        buildObjects(path, node);
        if (path == QLatin1String("/uapi/0"))
            model->uapiNode = node;
        built.append(group);
    }

    // Size is checked once, after all parts, because buildObjects only records the first overflow
    // and stops.
    if (!mOversize.isEmpty()) {
        const QString why = QStringLiteral("The UI file is too large: ") + mOversize;
        model->clear();
        return fail(why);
    }
    // checkElements has already called fail. Its message is copied before model->clear() and
    // reported again after it.
    for (IQObject *object : built) {
        if (!checkElements(object)) {
            const QString why = mLastError;
            model->clear();
            return fail(why);
        }
    }
    // Only a fully built and checked description gets a pristine copy, which resetToDescription
    // later reloads values from.
    model->pristineDocument = cJSON_Duplicate(document, true);
    model->setLastError(QString());
    mLastError.clear();
    return true;
}

bool JsonParser::loadUIFile(const QString &path)
{
    QString why;
    CJsonHelpers::Ptr doc = parseFile(path, &why);
    // Parsing runs before the lock is taken; the lock is held while the old model is cleared and
    // the new one is built.
    IQLocker lock(&model->pathMap);
    if (!doc)
        return fail(QStringLiteral("Can not parse the UI file: ") + why); // the model stays as it was
    model->clear();
    // release hands the tree to buildDocument, which gives it to the model.
    return buildDocument(doc.release(), false);
}

bool JsonParser::loadSensorCalibUIFile(const QString &path)
{
    QString why;
    CJsonHelpers::Ptr doc = parseFile(path, &why);
    IQLocker lock(&model->pathMap);
    if (!doc)
        return fail(QStringLiteral("Can not parse the UI file: ") + why); // the model stays as it was
    model->clear();
    return buildDocument(doc.release(), true);
}

bool JsonParser::loadSensorCalibUIDocument(const cJSON *description)
{
    IQLocker lock(&model->pathMap);
    if (!description)
        return fail(QStringLiteral("Can not parse the UI file.")); // the model stays as it was
    // Only the sensor part is built, so only it is copied.
    CJsonHelpers::Ptr copy(cJSON_CreateObject());
    // Without a sensor_calib member the copy stays an empty object; buildDocument then builds no
    // part and still returns true.
    if (const cJSON *calib = cJSON_GetObjectItem(description, "sensor_calib"))
        cJSON_AddItemToObject(copy.get(), "sensor_calib", cJSON_Duplicate(calib, true));
    model->clear();
    return buildDocument(copy.release(), true);
}

EnumTable JsonParser::parseEnumTable(const QString &path)
{
    // A file that does not parse gives an empty table.
    CJsonHelpers::Ptr doc = parseBytes(readFile(path));
    return parseEnumTable(doc.get());
}

EnumTable JsonParser::parseEnumTable(const cJSON *document)
{
    EnumTable table;
    // Each member of "@enum" is one enum type, and each of its members is an item name with its
    // number.
    const cJSON *enums = document ? cJSON_GetObjectItem(document, "@enum") : nullptr;
    if (!enums)
        return table;
    for (const cJSON *type = enums->child; type; type = type->next) {
        QList<EnumItem> items;
        for (const cJSON *e = type->child; e; e = e->next)
            items.append(EnumItem{memberName(e), CJsonHelpers::toInt(CJsonHelpers::number(e))});
        table.insert(memberName(type), items);
    }
    return table;
}

QList<QMap<QString, QString>> JsonParser::listScenes(const QString &path)
{
    CJsonHelpers::Ptr doc = parseBytes(readFile(path));
    return listScenes(doc.get());
}

QList<QMap<QString, QString>> JsonParser::listScenes(const cJSON *document)
{
    QList<QMap<QString, QString>> scenes;
    // Each main scene gives one map from "main: sub" names to scene paths. A main "day" at 0 with
    // a sub "normal" at 0 maps "day: normal" to "/main_scene/0/sub_scene/0".
    const cJSON *mains = document ? cJSON_GetObjectItem(document, "main_scene") : nullptr;
    if (!mains || !cJSON_IsArray(mains))
        return scenes;
    int i = 0;
    for (const cJSON *main = mains->child; main; main = main->next, ++i) {
        const cJSON *name = cJSON_GetObjectItem(main, "name");
        const cJSON *subs = cJSON_GetObjectItem(main, "sub_scene");
        // A main scene without a name or sub scenes, or a sub scene without a name, ends the
        // listing. The scenes gathered so far are returned, without the current one.
        if (!name || !subs || cJSON_GetArraySize(subs) < 1)
            return scenes;
        QMap<QString, QString> map;
        int j = 0;
        for (const cJSON *sub = subs->child; sub; sub = sub->next, ++j) {
            const cJSON *subName = cJSON_GetObjectItem(sub, "name");
            if (!subName)
                return scenes;
            map.insert(CJsonHelpers::text(name) + QStringLiteral(": ") + CJsonHelpers::text(subName),
                       QStringLiteral("/main_scene/%1/sub_scene/%2").arg(i).arg(j));
        }
        scenes.append(map);
    }
    return scenes;
}

void JsonParser::resetToDescription()
{
    // Runs only after an IQ file has been loaded onto a built description; before that, the values
    // are still the description's own.
    if (!model->iqLoaded || !model->pristineDocument)
        return;
    QList<QPair<IQObject *, cJSON *>> parts;
    if (model->rootGroup) {
        cJSON *sub = IQModel::findNode(QStringLiteral("/main_scene/0/sub_scene/0"), model->pristineDocument);
        // The scene is found in the pristine copy by the member name of the root group's root
        // node, matching case.
        const char *sceneName = model->rootGroup->root ? model->rootGroup->root->string : nullptr;
        cJSON *scene = sub && sceneName ? cJSON_GetObjectItemCaseSensitive(sub, sceneName) : nullptr;
        parts.append({model->rootGroup, scene});
    }
    for (const char *part : kSystemParts) {
        if (IQObject *group = model->getObject(QLatin1String(part)))
            parts.append({group, IQModel::findNode(QLatin1String(part), model->pristineDocument)});
    }
    // Lists shrink first, so an entity added by an earlier file cannot survive. A part missing
    // from the pristine copy is only shrunk.
    for (const auto &[object, pristine] : parts) {
        shrinkLists(object);
        if (pristine)
            loadInto(object, pristine);
    }
}

JsonParser::ValuesSnapshot JsonParser::snapshotValues() const
{
    IQLocker lock(&model->pathMap);
    ValuesSnapshot out;
    // Deep copies keep later model changes out of the snapshot, and objects without a node are
    // left out. Entries hold object pointers, so restoring needs the same model build.
    const auto keep = [&out](IQObject *object) {
        if (const cJSON *node = object ? object->node() : nullptr)
            out.emplace_back(object, CJsonHelpers::Ptr(cJSON_Duplicate(node, true)));
    };
    if (model->rootGroup)
        for (IQObject *child : model->rootGroup->children)
            keep(child);
    for (const char *part : kSystemParts)
        keep(model->getObject(QLatin1String(part)));
    return out;
}

void JsonParser::restoreValues(const ValuesSnapshot &snapshot)
{
    IQLocker lock(&model->pathMap);
    for (const auto &[object, saved] : snapshot) {
        const cJSON *now = object->node();
        // Entries equal to the current value, compared with case, are skipped.
        if (!saved || (now && cJSON_Compare(now, saved.get(), true)))
            continue;
        // The snapshot came from this model, so it loads as checked; lists are then cut back to
        // the saved lengths.
        loadInto(object, saved.get(), true);
        trimListsToReply(object, saved.get());
    }
}

bool JsonParser::NewIQ(const QString &path, const QString &scenePath)
{
    // The description must exist before the file is even read.
    if (!model->document)
        return fail(QStringLiteral("Please load UI file first."));
    QString why;
    CJsonHelpers::Ptr doc = parseFile(path, &why);
    if (!doc)
        return fail(QStringLiteral("Can not parse the IQ file: ") + why);
    return NewIQ(std::move(doc), path, scenePath);
}

bool JsonParser::NewIQ(CJsonHelpers::Ptr doc, const QString &path, const QString &scenePath)
{
    IQLocker lock(&model->pathMap);
    // Checked again under the lock, since this overload can be called directly.
    if (!model->document)
        return fail(QStringLiteral("Please load UI file first."));
    if (!doc)
        return fail(QStringLiteral("Can not parse the IQ file: ") + path);
    cJSON *sceneNode = IQModel::findNode(scenePath, doc.get());
    // A scene path that does not lead to a scene member fails here, before anything is checked.
    cJSON *scene = firstSceneMember(sceneNode);
    if (!scene)
        return fail(QStringLiteral("The IQ file has no scene ") + scenePath + QStringLiteral("/scene_isp*: ") + path);
    if (!cJSON_IsObject(scene))
        return fail(QStringLiteral("The IQ file does not fit the UI file: %1/%2: an object was expected")
                        .arg(scenePath, memberName(scene)));

    // Check everything before anything changes.
    QString why;
    // Members with no top group are not checked; they are only reported when loading.
    for (const cJSON *member = scene->child; member; member = member->next)
        if (IQGroup *group = model->getTopGroup(memberName(member)))
            if (!validateValue(group, member, &why))
                return fail(QStringLiteral("The IQ file does not fit the UI file: ") + why);
    // Each system part present in both the file and the model is checked too, before
    // resetToDescription changes anything.
    for (const char *part : kSystemParts) {
        cJSON *node = IQModel::findNode(QLatin1String(part), doc.get());
        IQObject *group = model->getObject(QLatin1String(part));
        if (node && group && !validateValue(group, node, &why))
            return fail(QStringLiteral("The IQ file does not fit the UI file: ") + why);
    }

    // A new file starts from the description's values, so nothing of an earlier file stays.
    resetToDescription();
    for (const cJSON *member = scene->child; member; member = member->next) {
        const QString name = memberName(member);
        if (IQGroup *group = model->getTopGroup(name)) {
            qDebug().noquote() << group->fullPath;
            loadInto(group, member, true);
        } else if (!name.contains(QLatin1String("_len"))) {
            qDebug().noquote() << "Can not find member: " + name;
        }
    }
    for (const char *part : kSystemParts) {
        cJSON *node = IQModel::findNode(QLatin1String(part), doc.get());
        IQObject *group = model->getObject(QLatin1String(part));
        if (node && group) {
            qDebug().noquote() << group->fullPath;
            loadInto(group, node, true);
        }
    }

    model->scenePath = scenePath;
    // The previous IQ tree is freed and the new one kept; cJSON_Delete does nothing for null.
    cJSON_Delete(model->loadedIQ);
    model->loadedIQ = doc.release();
    model->iqLoaded = true;
    model->setLastError(QString());
    mLastError.clear();
    return true;
}

bool JsonParser::NewIQFirstScene(const QString &path)
{
    IQLocker lock(&model->pathMap);
    if (!model->document)
        return fail(QStringLiteral("Please load UI file first."));
    QString why;
    CJsonHelpers::Ptr doc = parseFile(path, &why);
    if (!doc)
        return fail(QStringLiteral("Can not parse the IQ file: ") + why);
    // Both scene names must exist in the file and in the description, because they are copied
    // across after the reset.
    const QString names[] = {QStringLiteral("/main_scene/0/name"), QStringLiteral("/main_scene/0/sub_scene/0/name")};
    for (const QString &p : names) {
        cJSON *from = IQModel::findNode(p, doc.get());
        cJSON *to = IQModel::findNode(p, model->document);
        if (!from || !to)
            return fail(QStringLiteral("The IQ file has no ") + p);
    }
    cJSON *scene = firstSceneMember(IQModel::findNode(QStringLiteral("/main_scene/0/sub_scene/0"), doc.get()));
    if (!scene)
        return fail(QStringLiteral("The IQ file has no scene /main_scene/0/sub_scene/0/scene_isp*: ") + path);
    if (!cJSON_IsObject(scene))
        return fail(QStringLiteral("The IQ file does not fit the UI file: /main_scene/0/sub_scene/0/%1: an object was expected")
                        .arg(memberName(scene)));
    for (const cJSON *member = scene->child; member; member = member->next)
        if (IQGroup *group = model->getTopGroup(memberName(member)))
            if (!validateValue(group, member, &why))
                return fail(QStringLiteral("The IQ file does not fit the UI file: ") + why);
    // Of the system parts, only sensor_calib is checked and loaded here.
    cJSON *sensor = IQModel::findNode(QStringLiteral("/sensor_calib"), doc.get());
    IQObject *sensorGroup = model->getObject(QStringLiteral("/sensor_calib"));
    if (sensor && sensorGroup && !validateValue(sensorGroup, sensor, &why))
        return fail(QStringLiteral("The IQ file does not fit the UI file: ") + why);

    resetToDescription();
    // The names are copied into the description after the reset, so the scene takes the file's
    // names.
    for (const QString &p : names)
        CJsonHelpers::assign(IQModel::findNode(p, model->document), IQModel::findNode(p, doc.get()));
    for (const cJSON *member = scene->child; member; member = member->next) {
        const QString name = memberName(member);
        if (IQGroup *group = model->getTopGroup(name)) {
            qDebug().noquote() << group->fullPath;
            loadInto(group, member, true);
        } else if (!name.contains(QLatin1String("_len"))) {
            qDebug().noquote() << "Can not find member: " + name;
        }
    }
    // The file is kept as loadedIQ, with iqLoaded set, only when it has a sensor part the model
    // can take. Otherwise doc frees the file on return and the earlier loadedIQ stays.
    if (sensor && sensorGroup) {
        qDebug().noquote() << sensorGroup->fullPath;
        loadInto(sensorGroup, sensor, true);
        cJSON_Delete(model->loadedIQ);
        model->loadedIQ = doc.release();
        model->iqLoaded = true;
    }
    mLastError.clear();
    return true;
}

namespace {

// Every leaf of value in document order, nested rows flattened row by row; a value
// that is not an array is its own single leaf. At most limit leaves are visited.
template <class Visit> void visitReplyLeaves(const cJSON *value, qint64 limit, qint64 &seen, Visit visit)
{
    // limit is checked before each item at every depth, so a nested row stops as soon as the count
    // is reached. For [[1,2],[3,4]] with a limit of 3, the visits are 1, 2 and 3.
    for (const cJSON *item = value->child; item && seen < limit; item = item->next) {
        if (cJSON_IsArray(item)) {
            visitReplyLeaves(item, limit, seen, visit);
        } else {
            visit(item);
            ++seen;
        }
    }
}

template <class Visit> void visitReplyLeaves(const cJSON *value, qint64 limit, Visit visit)
{
    // A value that is not an array is one leaf, visited only when limit is positive; an empty
    // array has no leaves.
    if (!cJSON_IsArray(value)) {
        if (limit > 0)
            visit(value);
        return;
    }
    qint64 seen = 0;
    visitReplyLeaves(value, limit, seen, visit);
}

qint64 replyLeafCount(const cJSON *value)
{
    qint64 n = 0;
    // The limit is the largest qint64, so every leaf is counted.
    visitReplyLeaves(value, std::numeric_limits<qint64>::max(), [&](const cJSON *) { ++n; });
    return n;
}

QStringList replyStrings(const cJSON *value, qint64 limit)
{
    QStringList out;
    visitReplyLeaves(value, limit, [&](const cJSON *item) { out.append(CJsonHelpers::text(item)); });
    return out;
}

std::vector<double> replyNumbers(const cJSON *value, qint64 limit)
{
    std::vector<double> out;
    visitReplyLeaves(value, limit, [&](const cJSON *item) { out.push_back(CJsonHelpers::number(item)); });
    return out;
}

} // namespace

bool JsonParser::applyReplyValue(IQObject *object, const cJSON *value)
{
    QString why;
    // fromFile is false: a reply may hold more items than a fixed array declares, and limit below
    // cuts off the extra ones.
    if (!validateValue(object, value, &why, false))
        return fail(QStringLiteral("The board's value does not fit: ") + why);
    // Groups and lists are loaded whole and then take the reply's list lengths.
    if (object->isGroup() || object->isGroupArray()) {
        loadInto(object, value);
        trimListsToReply(object, value);
        return true;
    }
    auto *e = static_cast<IQElement *>(object);
    const JsonAttr &attr = e->attr;
    const bool dynamic = attr.isDynamic();
    // Rows stored as nested arrays count by their values, as when a file is loaded.
    const qint64 items = replyLeafCount(value);
    // A dynamic element takes every leaf; a fixed one takes at most rows x cols. A fixed 2 x 3
    // array replied with 8 numbers keeps the first 6.
    const qint64 limit = dynamic ? items : qint64(attr.rows) * qint64(attr.cols);
    const cJSON *scalar = nullptr;
    // scalar is the first leaf, or value itself when it is not an array.
    visitReplyLeaves(value, 1, [&](const cJSON *item) { scalar = item; });
    switch (e->kind()) {
    case IQElement::Kind::Bool:
        // Bool and enum read the whole value, not its first leaf.
        e->setBoolValue(CJsonHelpers::number(value) != 0.0);
        return true;
    case IQElement::Kind::Enum:
        e->setStringValue(CJsonHelpers::text(value));
        return true;
    case IQElement::Kind::String:
        if (dynamic || attr.isArray()) {
            // The list setter records one row of all strings; a fixed array keeps its shape.
            const int rows = attr.rows;
            const int cols = attr.cols;
            // rows and cols were saved before setStringList replaces the size, so a fixed array
            // can have them put back.
            e->setStringList(replyStrings(value, limit));
            if (!dynamic)
                e->attr.setSize(rows, cols);
        } else if (scalar) {
            e->setStringValue(CJsonHelpers::text(scalar));
        }
        return true;
    case IQElement::Kind::Unsigned:
    case IQElement::Kind::Signed:
    case IQElement::Kind::Real: {
        if (dynamic || attr.isArray()) {
            const std::vector<double> numbers = replyNumbers(value, limit);
            if (e->kind() == IQElement::Kind::Unsigned) {
                std::vector<unsigned int> v;
                for (double d : numbers)
                    v.push_back(CJsonHelpers::toUInt(d));
                e->setUIntArray(v);
            } else if (e->kind() == IQElement::Kind::Signed) {
                std::vector<int> v;
                for (double d : numbers)
                    v.push_back(CJsonHelpers::toInt(d));
                e->setIntArray(v);
            } else {
                e->setDoubleArray(numbers);
            }
            // A dynamic element takes its size from the reply as one row: [[1,2,3],[4,5,6]] gives
            // 1 x 6. An empty dynamic reply keeps the old size.
            if (dynamic && items > 0)
                e->attr.setSize(1, int(items));
        } else if (scalar) {
            const double d = CJsonHelpers::number(scalar);
            if (e->kind() == IQElement::Kind::Unsigned)
                e->setUIntValue(CJsonHelpers::toUInt(d));
            else if (e->kind() == IQElement::Kind::Signed)
                e->setIntValue(CJsonHelpers::toInt(d));
            else
                e->setDoubleValue(d);
        }
        return true;
    }
    case IQElement::Kind::Other:
        break;
    }
    // Reached for Kind::Other, which has no value setter here.
    return fail(QStringLiteral("Unknown type: ") + attr.type());
}

bool JsonParser::readReply(const cJSON *doc, IQObject **object, const cJSON **value)
{
    // A reply is an array whose first entry carries path and value; later entries are ignored. A
    // null or non-array document fails with the path message.
    const cJSON *first = doc && cJSON_IsArray(doc) ? doc->child : nullptr;
    const cJSON *path = first ? cJSON_GetObjectItem(first, "path") : nullptr;
    if (!path)
        return fail(QStringLiteral("Can not find object in Json string: path."));
    *value = cJSON_GetObjectItem(first, "value");
    if (!*value)
        return fail(QStringLiteral("Can not find object in Json string: value."));
    const QString target = CJsonHelpers::text(path);
    *object = model->getObject(target);
    if (!*object)
        return fail(QStringLiteral("Can not find object: ") + target);
    // An object found for target whose full path differs from target is rejected, so the value
    // goes only to the object named exactly.
    if ((*object)->fullPath != target)
        return fail(QStringLiteral("pObject->fullPath(%1) != target(%2)").arg((*object)->fullPath, target));
    return true;
}

bool JsonParser::getJsonParam(const QByteArray &reply)
{
    // An empty reply is rejected before parsing. Text that fails to parse reaches readReply as
    // null and fails there.
    if (reply.isEmpty())
        return fail(QStringLiteral("Get Json string is empty!"));
    CJsonHelpers::Ptr doc = parseBytes(reply);
    return getJsonParam(doc.get());
}

bool JsonParser::getJsonParam(const cJSON *reply)
{
    IQLocker lock(&model->pathMap);
    IQObject *object = nullptr;
    const cJSON *value = nullptr;
    if (!readReply(reply, &object, &value))
        return false;
    return applyReplyValue(object, value);
}

bool JsonParser::getJsonParamForNoGroupParam(const QByteArray &reply)
{
    if (reply.isEmpty())
        return fail(QStringLiteral("Get Json string is empty!"));
    CJsonHelpers::Ptr doc = parseBytes(reply);
    return getJsonParamForNoGroupParam(doc.get());
}

bool JsonParser::getJsonParamForNoGroupParam(const cJSON *reply)
{
    IQLocker lock(&model->pathMap);
    IQObject *object = nullptr;
    const cJSON *value = nullptr;
    if (!readReply(reply, &object, &value))
        return false;
    // A value with no members is rejected before the group check.
    if (!value->child)
        return fail(QStringLiteral("Can not find any child node."));
    if (!object->isGroup())
        return fail(QStringLiteral("This function only support struct input."));
    auto *group = static_cast<IQGroup *>(object);
    // Check every leaf value before the first one is applied.
    QString why;
    // Each element child named in the reply is checked before the first value is set, so one value
    // that does not fit changes nothing. Unmatched members and non-elements are not checked.
    for (const cJSON *v = value->child; v; v = v->next) {
        IQObject *child = childNamed(group->children, memberName(v));
        if (child && child->isElement() && !validateValue(child, v, &why, false))
            return fail(QStringLiteral("The board's value does not fit: ") + why);
    }
    for (const cJSON *v = value->child; v; v = v->next) {
        // Object members belong to nested groups and are left out. The other members go through
        // applyReplyValue one at a time.
        if (cJSON_IsObject(v))
            continue; // nested groups are not applied here
        if (IQElement *e = group->findElement(memberName(v)))
            if (!applyReplyValue(e, v))
                return false;
    }
    return true;
}

QStringList JsonParser::listSensors(const QString &path)
{
    CJsonHelpers::Ptr doc = parseBytes(readFile(path));
    return listSensors(doc.get());
}

QStringList JsonParser::listSensors(const cJSON *document)
{
    QStringList names;
    const cJSON *list = document ? IQModel::findNode(QStringLiteral("/CIS_List"), const_cast<cJSON *>(document)) : nullptr;
    if (!list)
        return names;
    // Each member name under /CIS_List is one sensor, in file order.
    for (const cJSON *entry = list->child; entry; entry = entry->next)
        names.append(memberName(entry));
    return names;
}

bool JsonParser::loadSensorFromList(const QString &path, const QString &sensor)
{
    CJsonHelpers::Ptr doc = parseBytes(readFile(path));
    return loadSensorFromList(doc.get(), sensor);
}

bool JsonParser::loadSensorFromList(const cJSON *document, const QString &sensor)
{
    IQLocker lock(&model->pathMap);
    // The sensor name is escaped as one path token, so a name holding path characters still names
    // a single entry.
    const cJSON *entry = document ? IQModel::findNode(QStringLiteral("/CIS_List/") + JsonPointer::escapeToken(sensor),
                                                      const_cast<cJSON *>(document))
                                  : nullptr;
    // A sensor that is not in the list returns false without recording an error.
    if (!entry)
        return false;
    IQObject *group = model->getObject(QStringLiteral("/sensor_calib"));
    if (!group || !group->isGroup())
        return fail(QStringLiteral("Error: Can not find node: /sensor_calib"));
    QString why;
    if (!validateValue(group, entry, &why))
        return fail(QStringLiteral("The sensor entry does not fit: ") + why);
    // Loaded unchecked, but only after validateValue has accepted the whole entry.
    loadInto(group, entry);
    return true;
}

bool JsonParser::exportSensorCalibToList(const QString &path, const QString &sensor)
{
    IQLocker lock(&model->pathMap);
    CJsonHelpers::Ptr doc = parseBytes(readFile(path));
    if (!doc)
        return fail(QStringLiteral("Can not parse the sensor list: ") + path);
    // The current sensor_calib values of the model's document are copied. Its attribute members
    // were detached while building, so the copy holds none.
    cJSON *calib = model->document ? IQModel::findNode(QStringLiteral("/sensor_calib"), model->document) : nullptr;
    if (!calib)
        return fail(QStringLiteral("Error: Can not find node: /sensor_calib"));
    const QByteArray name = sensor.toUtf8();
    cJSON *list = IQModel::findNode(QStringLiteral("/CIS_List"), doc.get());
    if (!list)
        return fail(QStringLiteral("Error: Can not find node: /CIS_List"));
    // The old entry is deleted first, because cJSON_AddItemToObject appends without replacing and
    // would leave two entries with one name.
    if (cJSON_GetObjectItemCaseSensitive(list, name.constData()))
        cJSON_DeleteItemFromObjectCaseSensitive(list, name.constData());
    cJSON_AddItemToObject(list, name.constData(), cJSON_Duplicate(calib, true));
    const QByteArray text = CJsonHelpers::print(doc.get());
    QString why;
    // The list is written back only through SafeSave, and a failed write reports its reason.
    if (!SafeSave::write(path, text, true, &why))
        return fail(why);
    return true;
}
