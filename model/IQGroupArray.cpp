/*
 * Models a struct_list as entities, one list of member objects per JSON array item, kept in step
 * with the array node at the list's path. Entity 0 is the template: appending duplicates its JSON
 * item and deep-copies its objects, renames their paths to the new index and registers them.
 * Removal and truncation unregister the dropped objects, renumber survivors whose index shifts and
 * delete the matching JSON items. loadFromJson grows the entity list to an incoming array's length
 * and loads each item by member name.
 */
#include "IQGroupArray.h"

#include "CJsonHelpers.h"
#include "IQElement.h"
#include "JsonPointer.h"

#include "cJSON.h"

#include <QDebug>

IQGroupArray::IQGroupArray(const QString &path, const JsonAttr &attribute, cJSON *rootNode, IQPathMap *map)
    : IQGroup(path, attribute, rootNode, map)
{
    // Entity 0 exists from the start so addToEntity has somewhere to put members and appendEntity
    // has a template.
    entities.append(QList<IQObject *>());
}

IQGroupArray *IQGroupArray::cloneFrom(const IQObject *other)
{
    return new IQGroupArray(other->fullPath, other->attr, other->root, other->pathMap);
}

int IQGroupArray::entityCount() const
{
    IQLocker lock(pathMap);
    return int(entities.size());
}

void IQGroupArray::addToEntity(IQObject *object)
{
    if (!object)
        return;
    IQLocker lock(pathMap);
    if (entities.isEmpty())
        entities.append(QList<IQObject *>());
    entities[0].append(object);
    if (pathMap)
        pathMap->insert(object->fullPath, object);
}

void IQGroupArray::addElementToEntity(IQElement *element) { addToEntity(element); }
void IQGroupArray::addGroupToEntity(IQGroup *group) { addToEntity(group); }
void IQGroupArray::addGroupArrayToEntity(IQGroupArray *groupArray) { addToEntity(groupArray); }

IQGroup *IQGroupArray::findGroupInEntity(int index, const QString &name)
{
    IQLocker lock(pathMap);
    if (index < 0 || index >= entities.size())
        return nullptr;
    for (IQObject *object : entities.at(index)) {
        if (!object->isElement() && object->isNamed(name))
            return static_cast<IQGroup *>(object);
    }
    return nullptr;
}

void IQGroupArray::appendEntityCopy(int index)
{
    IQLocker lock(pathMap);
    // The JSON node and the entities are updated independently: a missing node or item is only
    // logged, and the objects are still copied if entity index exists.
    cJSON *array = node();
    if (!array || !cJSON_IsArray(array)) {
        qDebug().noquote() << "Can not find node: " + fullPath;
    } else if (cJSON *item = cJSON_GetArrayItem(array, index)) {
        cJSON_AddItemToArray(array, cJSON_Duplicate(item, true));
    } else {
        qDebug().noquote() << QStringLiteral("Can not get item %1 from array: %2").arg(index).arg(fullPath);
    }
    if (index < 0 || index >= entities.size())
        return; // no entity to copy: the object side stays as it is

    // n is read before appending, so it is the new entity's index: with three entities and index
    // 1, the copies of entity 1 are renamed to entity 3's prefix, matching the JSON duplicate
    // added at position 3.
    const int n = int(entities.size());
    const QString oldPrefix = JsonPointer::item(fullPath, index);
    const QString newPrefix = JsonPointer::item(fullPath, n);
    QList<IQObject *> entity;
    for (const IQObject *object : entities.at(index)) {
        IQObject *copy = deepCopyChild(object);
        renamePaths(copy, oldPrefix, newPrefix);
        entity.append(copy);
        // Registered only after renaming, so the path map keys carry the new index rather than the
        // copied entity's.
        registerTree(copy);
    }
    entities.append(entity);
}

void IQGroupArray::appendEntity()
{
    appendEntityCopy(0);
}

void IQGroupArray::removeEntity(int index)
{
    IQLocker lock(pathMap);
    if (index < 0 || index >= entities.size())
        return;
    // Only the removed entity and the ones renumbered after it change their paths, so
    // only they are registered again: trimming a list from its end costs the entity.
    for (IQObject *object : entities.at(index))
        unregisterSubtree(object);
    entities.removeAt(index);
    // After removeAt, entity k used to be entity k+1: removing 1 of 4 moves old 2 to 1 and old 3
    // to 2, each unregistered under its old paths and registered under the rewritten ones.
    for (int k = index; k < entities.size(); ++k) {
        for (IQObject *object : entities.at(k)) {
            unregisterSubtree(object);
            updateArrayEntityIndex(fullPath, k, object);
            registerSubtree(object);
        }
    }
    // The JSON item goes last and only when the node is an array; without it the objects are still
    // removed.
    cJSON *array = node();
    if (array && cJSON_IsArray(array))
        cJSON_DeleteItemFromArray(array, index);
}

void IQGroupArray::truncateEntities(int count)
{
    IQLocker lock(pathMap);
    count = qMax(count, 1); // entity 0 is the template of every new entity
    while (entities.size() > count) {
        for (IQObject *object : entities.last())
            unregisterSubtree(object);
        entities.removeLast();
    }
    cJSON *array = node();
    if (!array || !cJSON_IsArray(array))
        return;
    // Skips the first count items, then detaches and deletes each remaining one, saving next
    // first; with count 2 and five items, items 2 to 4 are deleted.
    cJSON *item = array->child;
    for (int i = 0; item && i < count; ++i)
        item = item->next;
    while (item) {
        cJSON *next = item->next;
        cJSON_Delete(cJSON_DetachItemViaPointer(array, item));
        item = next;
    }
}

void IQGroupArray::loadFromJson(const cJSON *array, bool checked)
{
    IQLocker lock(pathMap);
    // A null or empty array leaves the entities untouched; entities beyond the array's length are
    // kept too.
    const int n = array ? cJSON_GetArraySize(array) : 0;
    if (n <= 0) {
        qDebug().noquote() << QStringLiteral("Get array size failed! %1").arg(n);
        return;
    }
    int i = 0;
    for (const cJSON *item = array->child; item; item = item->next, ++i) {
        // A fresh item has no entity yet, so one is appended as a copy of entity 0, JSON item
        // included.
        const bool fresh = entities.size() <= i;
        if (fresh)
            appendEntity();
        // Reached only when entities is empty, since appendEntityCopy then copies no objects.
        if (entities.size() <= i)
            break; // the template entity is missing: nothing to load into
        // Entities other than 0 that were there before may have been reshaped since.
        loadEntity(i, item, fresh, checked && (fresh || i == 0));
    }
}

void IQGroupArray::loadEntity(int index, const cJSON *item, bool fresh, bool checked)
{
    const QList<IQObject *> entity = entities.at(index);
    if (fresh) {
        // A new entry starts as a copy of entry 0, nested lists included: those lists
        // take the length the loaded entry gives them, not entry 0's.
        for (const cJSON *member = item->child; member; member = member->next) {
            // Example: entry 0's nested list has three entries and the loaded member has one, so
            // the copy is cut to one before loading; an empty member leaves it as copied, and a
            // longer one is grown by the nested loader.
            for (IQObject *object : entity) {
                IQGroupArray *nested = object->asGroupArray();
                if (!nested || !object->isNamed(QString::fromUtf8(member->string ? member->string : "")))
                    continue;
                const int wanted = cJSON_GetArraySize(member);
                if (wanted > 0)
                    nested->truncateEntities(wanted);
            }
        }
    }
    // Each member goes to the first object of the entity with its name and is loaded by that
    // object's kind, so nested lists and groups recurse.
    for (const cJSON *member = item->child; member; member = member->next) {
        const QString name = QString::fromUtf8(member->string ? member->string : "");
        IQObject *target = nullptr;
        for (IQObject *object : entity) {
            if (object->isNamed(name)) {
                target = object;
                break;
            }
        }
        if (!target) {
            if (!name.contains(QLatin1String("_len")))
                qDebug().noquote() << "Can not find entity: " + fullPath + QLatin1Char('/') + name;
            continue;
        }
        if (IQGroupArray *nested = target->asGroupArray())
            nested->loadFromJson(member, checked);
        else if (target->isGroup())
            static_cast<IQGroup *>(target)->loadFromJson(member, checked);
        else
            static_cast<IQElement *>(target)->updateFromJson(member, checked);
    }
}

void IQGroupArray::appendDescribedEntity(const cJSON *described)
{
    IQLocker lock(pathMap);
    // n is the index the new entity must get; the check below needs both entity n and JSON item n,
    // which fails if the node is missing or its length differed from the entity count.
    const int n = int(entities.size());
    appendEntityCopy(0);
    cJSON *array = node();
    cJSON *item = cJSON_IsArray(array) ? cJSON_GetArrayItem(array, n) : nullptr;
    if (entities.size() != n + 1 || !item || !cJSON_IsObject(described))
        return;
    // Loaded as fresh and unchecked, so nested lists take the description's lengths and every leaf
    // value is checked by updateFromJson.
    loadEntity(n, described, true, false);
    // The plain members (a list's "_len") are the description's too, and nothing else.
    cJSON *member = item->child;
    while (member) {
        cJSON *next = member->next;
        // Members duplicated from entry 0 that the description lacks are dropped; next is saved
        // before the detach.
        if (!member->string || !cJSON_GetObjectItemCaseSensitive(described, member->string))
            cJSON_Delete(cJSON_DetachItemViaPointer(item, member));
        member = next;
    }
    for (const cJSON *plain = described->child; plain; plain = plain->next) {
        if (!plain->string)
            continue;
        const QString name = QString::fromUtf8(plain->string);
        bool isDescribed = false;
        // A member naming an object of the new entity was loaded above; only the others are copied
        // into the JSON item, an existing one updated with CJsonHelpers::assign, a missing one
        // added as a duplicate.
        for (const IQObject *object : entities.at(n))
            isDescribed = isDescribed || object->isNamed(name);
        if (isDescribed)
            continue;
        if (cJSON *mine = cJSON_GetObjectItemCaseSensitive(item, plain->string))
            CJsonHelpers::assign(mine, plain);
        else
            cJSON_AddItemToObject(item, plain->string, cJSON_Duplicate(plain, true));
    }
}

void IQGroupArray::registerTree(IQObject *object)
{
    registerSubtree(object);
}

void IQGroupArray::renamePaths(IQObject *object, const QString &oldPrefix, const QString &newPrefix)
{
    if (!object)
        return;
    // Only a whole leading path component sequence is replaced: "/a/1" must not match "/a/10".
    const QString &path = object->fullPath;
    // Example: oldPrefix "/p/2" and newPrefix "/p/5" turn "/p/2" into "/p/5" and "/p/2/x" into
    // "/p/5/x", while "/p/2x" stays.
    if (path == oldPrefix)
        object->fullPath = newPrefix;
    else if (path.size() > oldPrefix.size() && path.at(oldPrefix.size()) == QLatin1Char('/') && path.startsWith(oldPrefix))
        object->fullPath = newPrefix + path.midRef(oldPrefix.size());
    if (object->isGroup()) {
        for (IQObject *child : object->children)
            renamePaths(child, oldPrefix, newPrefix);
    } else if (IQGroupArray *array = object->asGroupArray()) {
        for (const QList<IQObject *> &entity : array->entities)
            for (IQObject *member : entity)
                renamePaths(member, oldPrefix, newPrefix);
    }
}

void IQGroupArray::updateArrayEntityIndex(const QString &arrayPath, int index, IQObject *object)
{
    if (!object)
        return;
    const QString &path = object->fullPath;
    if (path.size() <= arrayPath.size()) {
        qDebug().noquote() << "parentPathStrLen >= objectPathStrLen!";
        return;
    }
    // Example: arrayPath "/a", path "/a/2/x" and index 1 give tail "2/x" and the path item("/a",
    // 1) followed by "/x"; only the index right after arrayPath changes, so indices of deeper
    // nested lists are kept.
    const QString tail = path.mid(arrayPath.size() + 1);
    const int slash = tail.indexOf(QLatin1Char('/'));
    if (slash < 0) {
        qDebug().noquote() << "updateArrayEntityIndex can not find symbol '/'";
        return;
    }
    object->fullPath = JsonPointer::item(arrayPath, index) + tail.mid(slash);
    if (object->isGroup()) {
        for (IQObject *child : object->children)
            updateArrayEntityIndex(arrayPath, index, child);
    } else if (IQGroupArray *array = object->asGroupArray()) {
        for (const QList<IQObject *> &entity : array->entities)
            for (IQObject *member : entity)
                updateArrayEntityIndex(arrayPath, index, member);
    }
}

void IQGroupArray::copyTree(const IQGroupArray *source, IQGroupArray *target)
{
    IQLocker lock(target->pathMap);
    target->attr = source->attr;
    target->fullPath = source->fullPath;
    target->root = source->root;
    // Existing entities are dropped and each entity of source is rebuilt from deep copies, which
    // are not registered in the path map.
    target->entities.clear();
    for (const QList<IQObject *> &entity : source->entities) {
        QList<IQObject *> copies;
        for (const IQObject *object : entity)
            copies.append(target->deepCopyChild(object));
        target->entities.append(copies);
    }
}
