/*
 * Keeps a group's children in document order, registers each added child in the shared path map
 * under its full path, and finds children by name, taking the first match. loadFromJson sends each
 * member of a JSON object by name to a nested list, a nested group or a leaf's updateFromJson.
 * resizeArrayTable gives every leaf under an "array_table_ui" group one shape. copyTree and
 * deepCopyChild build deep copies that are not entered in the path map.
 */
#include "IQGroup.h"

#include "IQElement.h"
#include "IQGroupArray.h"
#include "JsonPointer.h"

#include "cJSON.h"

#include <QDebug>

IQGroup::IQGroup(const QString &path, const JsonAttr &attribute, cJSON *rootNode, IQPathMap *map)
    : IQObject(path, attribute, rootNode, map)
{
}

IQGroup *IQGroup::cloneFrom(const IQObject *other)
{
    return new IQGroup(other->fullPath, other->attr, other->root, other->pathMap);
}

void IQGroup::addChild(IQObject *object)
{
    if (!object)
        return;
    // The append and the path map entry are made under one lock; a null map only skips the
    // registration.
    IQLocker lock(pathMap);
    children.append(object);
    if (pathMap)
        pathMap->insert(object->fullPath, object);
}

IQElement *IQGroup::findElement(const QString &name)
{
    IQLocker lock(pathMap);
    for (IQObject *child : children) {
        if (child->isElement() && child->isNamed(name))
            return static_cast<IQElement *>(child);
    }
    // Names containing "_len" belong to array length companions (see isLenCompanion), which may
    // have no object, so a miss on them is not logged.
    if (!name.contains(QLatin1String("_len")))
        qDebug().noquote() << "Can not find element: " + name;
    return nullptr;
}

IQGroup *IQGroup::findGroup(const QString &name)
{
    IQLocker lock(pathMap);
    for (IQObject *child : children) {
        if (!child->isElement() && child->isNamed(name))
            return static_cast<IQGroup *>(child);
    }
    return nullptr;
}

void IQGroup::loadFromJson(const cJSON *object, bool checked)
{
    if (!object)
        return;
    IQLocker lock(pathMap);
    for (const cJSON *member = object->child; member; member = member->next) {
        const QString name = QString::fromUtf8(member->string ? member->string : "");
        // Groups are tried first because findGroup is silent while findElement logs a miss, so a
        // group's name never logs "Can not find element".
        if (IQGroup *group = findGroup(name)) {
            // A struct_list is loaded by IQGroupArray's own loader, which appends entities for
            // extra JSON items.
            if (IQGroupArray *array = group->asGroupArray())
                array->loadFromJson(member, checked);
            else
                group->loadFromJson(member, checked);
        } else if (IQElement *element = findElement(name)) {
            element->updateFromJson(member, checked);
        } else {
            const QString path = fullPath + QLatin1Char('/') + name;
            if (!path.contains(QLatin1String("_len")))
                qDebug().noquote() << "Can not find member: " + path;
        }
    }
}

namespace {

// Returns false when group (or a struct below it) holds a struct_list.
bool resizeTableMembers(IQGroup *group, int rows, int cols)
{
    for (IQObject *child : group->children) {
        if (child->isGroupArray()) {
            qDebug().noquote() << "This is not an array table! (" + group->fullPath + ")";
            return false;
        }
        // Nested structs are walked recursively; leaves change only their cache and attribute
        // size.
        if (child->isGroup())
            resizeTableMembers(static_cast<IQGroup *>(child), rows, cols);
        else
            static_cast<IQElement *>(child)->resize(rows, cols);
    }
    return true;
}

} // namespace

bool IQGroup::resizeArrayTable(int rows, int cols)
{
    IQLocker lock(pathMap);
    if (attr.uiModule() != QLatin1String("array_table_ui")) {
        qDebug().noquote() << "This is not an array table! (" + fullPath + ")";
        return false;
    }
    return resizeTableMembers(this, rows, cols);
}

IQObject *IQGroup::deepCopyChild(const IQObject *child)
{
    if (child->isGroupArray()) {
        // Copies start with a null root; copyTree or copyState then take root, attribute and path
        // from the original.
        auto *copy = own(new IQGroupArray(child->fullPath, child->attr, nullptr, pathMap));
        IQGroupArray::copyTree(static_cast<const IQGroupArray *>(child), copy);
        return copy;
    }
    if (child->isGroup()) {
        auto *copy = own(new IQGroup(child->fullPath, child->attr, nullptr, pathMap));
        copyTree(static_cast<const IQGroup *>(child), copy);
        return copy;
    }
    auto *copy = own(new IQElement(child->fullPath, child->attr, nullptr, pathMap));
    IQElement::copyState(static_cast<const IQElement *>(child), copy);
    return copy;
}

void IQGroup::copyTree(const IQGroup *source, IQGroup *target)
{
    IQLocker lock(target->pathMap);
    target->attr = source->attr;
    target->fullPath = source->fullPath;
    target->root = source->root;
    for (const IQObject *child : source->children)
        target->children.append(target->deepCopyChild(child));
}
