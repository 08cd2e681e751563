/*
 * Implements the kind tests, checked casts and path-map registration of parameter objects. The
 * kind comes only from attr.type(), and each cast is a static_cast that relies on that type
 * matching the object's real class. registerSubtree and unregisterSubtree walk the same tree
 * recursively, entering or removing each fullPath under the map's lock.
 */
#include "IQObject.h"

#include "IQGroupArray.h"
#include "IQElement.h"
#include "JsonPointer.h"

IQObject::IQObject(const QString &path, const JsonAttr &attribute, cJSON *rootNode, IQPathMap *map)
    : fullPath(path), attr(attribute), root(rootNode), pathMap(map)
{
}

IQObject::~IQObject() = default;

bool IQObject::isGroup() const
{
    return attr.type() == QLatin1String("struct");
}

bool IQObject::isGroupArray() const
{
    return attr.type() == QLatin1String("struct_list");
}

IQGroup *IQObject::asGroup()
{
    // Any non-element passes, so a "struct_list" object is returned as an IQGroup as well.
    return isElement() ? nullptr : static_cast<IQGroup *>(this);
}

IQGroupArray *IQObject::asGroupArray()
{
    return isGroupArray() ? static_cast<IQGroupArray *>(this) : nullptr;
}

IQElement *IQObject::asElement()
{
    return isElement() ? static_cast<IQElement *>(this) : nullptr;
}

cJSON *IQObject::node() const
{
    return JsonPointer::resolve(root, fullPath);
}

void IQObject::registerSubtree(IQObject *object)
{
    if (!object || !object->pathMap)
        return;
    // The mutex is recursive, so each nested call on this thread locks it again without blocking.
    IQLocker lock(object->pathMap);
    // QMap::insert replaces the object already held under the same path.
    object->pathMap->insert(object->fullPath, object);
    // A group's members are in children, but a group array's are in entities, so the two kinds
    // walk different lists; an element ends the recursion.
    if (object->isGroup()) {
        for (IQObject *child : object->children)
            registerSubtree(child);
    } else if (IQGroupArray *array = object->asGroupArray()) {
        for (const QList<IQObject *> &entity : array->entities)
            for (IQObject *member : entity)
                registerSubtree(member);
    }
}

void IQObject::unregisterSubtree(IQObject *object)
{
    if (!object || !object->pathMap)
        return;
    IQLocker lock(object->pathMap);
    object->pathMap->remove(object->fullPath);
    if (object->isGroup()) {
        for (IQObject *child : object->children)
            unregisterSubtree(child);
    } else if (IQGroupArray *array = object->asGroupArray()) {
        for (const QList<IQObject *> &entity : array->entities)
            for (IQObject *member : entity)
                unregisterSubtree(member);
    }
}
