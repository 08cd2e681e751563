/*
 * Keeps the tree of parameter objects built from a JSON document and finds them by full path
 * through pathMap. Every member takes pathMap's recursive lock, so members can call one another
 * while locked. addObject must build the tree in order: the root "/" first, then one-part struct
 * paths as top-level groups, then deeper paths whose parent can already be reached; addPartGroup
 * registers groups outside that tree. fillModuleTree and flattenGroupChildren read the tree for
 * the UI. The patch members turn the difference between two cJSON nodes into a JSON patch, queue
 * it for dumping and may apply it to another document.
 */
#include "IQModel.h"

#include "CJsonHelpers.h"
#include "JsonPointer.h"
#include "PatchTools.h"

#include "cJSON.h"
#include "cJSON_Utils.h"

#include <QDebug>

IQModel::IQModel() = default;

IQModel::~IQModel()
{
    clear();
}

void IQModel::clear()
{
    // The lock is held for the whole reset, so a reader on another thread waits instead of seeing
    // a half-cleared model.
    IQLocker lock(&pathMap);
    pathMap.clear();
    pathMap.release();
    aliasMap.clear();
    // attrItems were detached from the document while it was built, so deleting the document does
    // not free them; they are deleted one by one here.
    for (cJSON *item : attrItems)
        cJSON_Delete(item);
    attrItems.clear();
    cJSON_Delete(document);
    cJSON_Delete(loadedIQ);
    cJSON_Delete(pristineDocument);
    // Nulling the pointers lets clear() run again, as the destructor does after an explicit clear,
    // without deleting a tree twice.
    document = loadedIQ = pristineDocument = nullptr;
    // rootGroup and uapiNode are only forgotten here; rootGroup was adopted by pathMap when it was
    // added.
    uapiNode = nullptr;
    rootGroup = nullptr;
    scenePath.clear();
    iqLoaded = false;
    flattenDepth = 0;
}

QString IQModel::lastError() const
{
    IQLocker lock(&pathMap);
    return mLastError;
}

void IQModel::setLastError(const QString &message)
{
    IQLocker lock(&pathMap);
    mLastError = message;
}

IQObject *IQModel::getObject(const QString &fullPath) const
{
    IQLocker lock(&pathMap);
    // An unknown path gives null and adds no entry to the map.
    return pathMap.value(fullPath, nullptr);
}

IQGroup *IQModel::getGroup(const QString &fullPath) const
{
    IQObject *o = getObject(fullPath);
    return o ? o->asGroup() : nullptr;
}

IQElement *IQModel::getElement(const QString &fullPath) const
{
    IQObject *o = getObject(fullPath);
    return o ? o->asElement() : nullptr;
}

IQGroupArray *IQModel::getGroupArray(const QString &fullPath) const
{
    IQObject *o = getObject(fullPath);
    return o ? o->asGroupArray() : nullptr;
}

cJSON *IQModel::findNode(const QString &pointer, cJSON *root)
{
    // It touches no model state, so it is static and takes no lock; the pointer is resolved
    // against whatever root is given.
    return JsonPointer::resolve(root, pointer);
}

IQGroup *IQModel::getTopGroup(const QString &name) const
{
    IQLocker lock(&pathMap);
    if (!rootGroup)
        return nullptr;
    for (IQObject *child : rootGroup->children) {
        // The first child whose name matches wins, even when asGroup then gives null for it.
        if (child->isNamed(name))
            return child->asGroup();
    }
    return nullptr;
}

// Only decimal digits are accepted: "12" gives 12, "1a" or "-1" gives -1, and "2147483648" gives
// -1 once the value passes INT_MAX. qint64 keeps value * 10 + 9 from overflowing before that
// check. Empty text gives 0.
int IQModel::arrayIndexOf(const QString &text)
{
    qint64 value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        value = value * 10 + (c.unicode() - '0');
        if (value > std::numeric_limits<int>::max())
            return -1;
    }
    return int(value);
}

bool IQModel::addObject(const QString &fullPath, const JsonAttr &attr, cJSON *root)
{
    IQLocker lock(&pathMap);
    // Empty parts are dropped, so "/a//b/" gives a and b, and "/" gives none.
    const QStringList parts = fullPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const int n = parts.size();
    if (n == 0) {
        // Only the exact path "/" makes the root, and only once; a second "/" or an empty path is
        // refused.
        if (fullPath == QLatin1String("/") && !rootGroup) {
            rootGroup = pathMap.adopt(new IQGroup(fullPath, attr, root, &pathMap));
            pathMap.insert(fullPath, rootGroup);
            return true;
        }
        qDebug().noquote() << "full path is empty!";
        return false;
    }
    if (n == 1) {
        // A one-part path is a top-level module: it must be a struct, and the root must already
        // exist.
        if (attr.type() != QLatin1String("struct")) {
            qDebug().noquote() << "element can not be at the top layer!";
            return false;
        }
        if (!rootGroup)
            return false;
        rootGroup->addChild(pathMap.adopt(new IQGroup(fullPath, attr, root, &pathMap)));
        return true;
    }

    // The parent path is every part but the last, still escaped as in fullPath. An array index
    // just before the last part is dropped so that the parent is the array itself: "/a/b/3/c"
    // gives "/a/b", as does "/a/b/c".
    QString parentPath;
    for (int i = 0; i <= n - 2; ++i) {
        if (i == n - 2 && arrayIndexOf(parts.at(i)) >= 0)
            break;
        parentPath += QLatin1Char('/') + parts.at(i);
    }
    // Members directly under "/uapi" are looked up under its entry "/uapi/0".
    if (parentPath == QLatin1String("/uapi"))
        parentPath = QStringLiteral("/uapi/0");

    // When the parent path is not registered, the parent is found by walking down from the top
    // group named by the first part, with each token unescaped.
    IQObject *parent = pathMap.value(parentPath, nullptr);
    if (!parent) {
        parent = getTopGroup(JsonPointer::unescapeToken(parts.at(0)));
        if (!parent)
            return false;
        for (int i = 1; i < n - 1; ++i) {
            const QString name = JsonPointer::unescapeToken(parts.at(i));
            IQObject *next = nullptr;
            if (parent->isGroup()) {
                next = static_cast<IQGroup *>(parent)->findGroup(name);
            } else if (IQGroupArray *array = parent->asGroupArray()) {
                // The index is checked only for the log line. The walk stops at the array when the
                // index is the second-to-last part. Otherwise it looks in entity 0 for the next
                // part, whatever the index, and skips that part.
                if (arrayIndexOf(parts.at(i)) < 0)
                    qDebug().noquote() << "The array index is not found: " + fullPath;
                if (i == n - 2)
                    break;
                next = array->findGroupInEntity(0, JsonPointer::unescapeToken(parts.at(i + 1)));
                ++i;
            } else {
                continue; // an element stays where it is
            }
            if (!next) {
                qDebug().noquote() << "Can not find group: " + name;
                return false;
            }
            parent = next;
        }
    }

    IQObject *object = nullptr;
    // The attribute type picks the class: "struct" makes a group, "struct_list" a group array, and
    // any other type an element.
    if (attr.type() == QLatin1String("struct"))
        object = new IQGroup(fullPath, attr, root, &pathMap);
    else if (attr.type() == QLatin1String("struct_list"))
        object = new IQGroupArray(fullPath, attr, root, &pathMap);
    else
        object = new IQElement(fullPath, attr, root, &pathMap);

    // Under a group array, the object goes into the array's entity through the adder for its kind.
    if (IQGroupArray *array = parent->asGroupArray()) {
        pathMap.adopt(object);
        if (object->isGroupArray())
            array->addGroupArrayToEntity(object->asGroupArray());
        else if (object->isGroup())
            array->addGroupToEntity(object->asGroup());
        else
            array->addElementToEntity(object->asElement());
        return true;
    }
    if (parent->isGroup()) {
        pathMap.adopt(object);
        static_cast<IQGroup *>(parent)->addChild(object);
        return true;
    }
    // An element cannot hold children. The object was never adopted, so it is deleted here and the
    // path is refused.
    delete object;
    qDebug().noquote() << "pGroup can not be a element! " + parent->fullPath;
    return false;
}

IQGroup *IQModel::addPartGroup(const QString &fullPath, const JsonAttr &attr, cJSON *root)
{
    IQLocker lock(&pathMap);
    // The group is registered by path but is the child of no group, so getTopGroup and
    // fillModuleTree never reach it.
    auto *group = pathMap.adopt(new IQGroup(fullPath, attr, root, &pathMap));
    pathMap.insert(fullPath, group);
    return group;
}

QList<ModuleTreeItem> IQModel::fillModuleTree()
{
    IQLocker lock(&pathMap);
    return fillModuleTreeFrom(rootGroup);
}

QList<ModuleTreeItem> IQModel::fillModuleTreeFrom(IQGroup *top)
{
    IQLocker lock(&pathMap);
    QList<ModuleTreeItem> items;
    // Nothing is listed without a root group, even when another top group is given.
    if (!rootGroup || !top) {
        qDebug().noquote() << "IQ Root is empty!";
        return items;
    }
    // Two levels are listed: the visible children of top, and under each of them its visible
    // children that are not elements. For example, module alias "AE" named "ae" with sub alias
    // "Gain" named "gain" maps "/AE" to "/ae" and "/AE/Gain" to "/ae/gain" in aliasMap. Existing
    // keys are replaced; none are removed until clear().
    for (IQObject *module : top->children) {
        if (module->attr.hide)
            continue;
        ModuleTreeItem item;
        item.text = module->attr.alias();
        const QString moduleAlias = QLatin1Char('/') + module->attr.alias();
        const QString moduleName = QLatin1Char('/') + JsonPointer::escapeToken(module->name());
        aliasMap.insert(moduleAlias, moduleName);
        for (IQObject *sub : module->children) {
            if (sub->isElement() || sub->attr.hide)
                continue;
            ModuleTreeItem subItem;
            subItem.text = sub->attr.alias();
            item.children.append(subItem);
            aliasMap.insert(moduleAlias + QLatin1Char('/') + sub->attr.alias(),
                            moduleName + QLatin1Char('/') + JsonPointer::escapeToken(sub->name()));
        }
        items.append(item);
    }
    return items;
}

bool IQModel::flattenGroupChildren(IQGroup *from, IQGroup *into)
{
    IQLocker lock(&pathMap);
    // Null groups mean nothing to do; this member returns true on every path.
    if (!from || !into)
        return true;
    for (IQObject *child : from->children) {
        // Below the first level, a child's alias gets its parent's alias in front, once. A group
        // "Low" under from gives its child "Gain" the alias "Low.Gain", and that group's children
        // become "Low.Gain.X". The prefixed flag stops a later flatten from prefixing again.
        if (flattenDepth != 0 && !child->attr.isAliasPrefixed()) {
            child->attr.setAlias(from->attr.alias() + QLatin1Char('.') + child->attr.alias());
            child->attr.setAliasPrefixed(true);
        }
        // An array-table child is moved whole even when it is a group; other groups are opened,
        // and their members are collected into the same target.
        if (child->attr.uiModule() == QLatin1String("array_table_ui")) {
            into->addChild(child);
        } else if (child->isGroup()) {
            // flattenDepth is model state. It is raised around the recursion so that the alias
            // rule above knows the level.
            ++flattenDepth;
            flattenGroupChildren(static_cast<IQGroup *>(child), into);
            --flattenDepth;
        } else {
            into->addChild(child);
        }
    }
    return true;
}

cJSON *IQModel::autoWritePatch(const QString &path, cJSON *from, cJSON *to)
{
    IQLocker lock(&pathMap);
    // The patch is made between the two nodes, and its paths are then put under path so that it
    // applies to the whole document rather than to the node.
    cJSON *patch = PatchTools::generate(from, to);
    PatchTools::prefixPaths(patch, path);
    return patch;
}

void IQModel::dumpAutoWritePatch(const cJSON *patch)
{
    // Written by the dump writer's thread: the caller goes on at once.
    PatchTools::dumpQueued(patch, QStringLiteral("AutoWrite.json"));
}

cJSON *IQModel::makeAutoWritePatch(const QString &path, cJSON *from, cJSON *to)
{
    cJSON *patch = autoWritePatch(path, from, to);
    dumpAutoWritePatch(patch);
    return patch;
}

cJSON *IQModel::applySync(const QString &path, cJSON *target, cJSON *source, cJSON *targetRoot)
{
    // The patch runs from target to source, so applying it to targetRoot brings target up to
    // source.
    cJSON *patch = makeAutoWritePatch(path, target, source);
    const int status = cJSONUtils_ApplyPatches(targetRoot, patch);
    // A non-zero status logs the path and the code; the patch is freed and null returned, so
    // callers tell success by a non-null result.
    if (status != 0) {
        qDebug().noquote() << path;
        qDebug().noquote() << QStringLiteral("Apply patch failed, code=%1").arg(status);
        cJSON_Delete(patch);
        return nullptr;
    }
    return patch;
}

cJSON *IQModel::syncCopy(const QString &path, cJSON *copy)
{
    IQLocker lock(&pathMap);
    // The source is the model's own tree at path, and the target is the same pointer within copy.
    // Without a root group, or without either node, nothing is patched.
    cJSON *source = rootGroup ? findNode(path, rootGroup->root) : nullptr;
    cJSON *target = source ? findNode(path, copy) : nullptr;
    if (!source || !target) {
        qDebug().noquote() << "Can not find node: " + path;
        return nullptr;
    }
    return applySync(path, target, source, copy);
}

cJSON *IQModel::syncCopyFrom(const QString &path, cJSON *sourceRoot, cJSON *targetRoot)
{
    IQLocker lock(&pathMap);
    // A missing source is logged; a missing target gives null without a log line.
    cJSON *source = findNode(path, sourceRoot);
    if (!source) {
        qDebug().noquote() << "Can not find node pOldRoot: " + path;
        return nullptr;
    }
    cJSON *target = findNode(path, targetRoot);
    return target ? applySync(path, target, source, targetRoot) : nullptr;
}
