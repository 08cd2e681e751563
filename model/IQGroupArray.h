#pragma once

#include "IQGroup.h"

// A parameter of type "struct_list": a JSON array of objects with the same members.
// Entity i holds the objects of the members of JSON item i, whose full paths are the
// array's path + "/" + i + "/" + member name.
class IQGroupArray : public IQGroup
{
public:
    IQGroupArray(const QString &fullPath, const JsonAttr &attr, cJSON *root, IQPathMap *pathMap);
    // Path, attribute, root and path map of other, and one empty entity. Caller owns it.
    static IQGroupArray *cloneFrom(const IQObject *other);

    void addElementToEntity(IQElement *element);
    void addGroupToEntity(IQGroup *group);
    void addGroupArrayToEntity(IQGroupArray *groupArray);
    IQGroup *findGroupInEntity(int index, const QString &name);

    // Appends a copy of entity index (JSON item and objects) as the new last entity.
    void appendEntityCopy(int index);
    void appendEntity();
    // Appends an entity holding described (an entry of the description, without its
    // attribute members): its values, its plain members and nothing of another entity.
    void appendDescribedEntity(const cJSON *described);
    // Removes entity index and renumbers the entities after it.
    void removeEntity(int index);
    // Keeps the first count entities (at least one) and as many JSON items; one pass.
    void truncateEntities(int count);
    // Copies a JSON array's values into the entities, appending entities as needed.
    // checked: the caller has checked the values against entity 0's members, which
    // vouches for entity 0 and the entities appended here (copies of it).
    void loadFromJson(const cJSON *array, bool checked = false);

    int entityCount() const;

    static void registerTree(IQObject *object);
    // Replaces oldPrefix by newPrefix at the start of the full paths of object and
    // everything below it.
    static void renamePaths(IQObject *object, const QString &oldPrefix, const QString &newPrefix);
    // Sets the index right after arrayPath in object's path (and below it) to index.
    static void updateArrayEntityIndex(const QString &arrayPath, int index, IQObject *object);
    static void copyTree(const IQGroupArray *source, IQGroupArray *target);

    QList<QList<IQObject *>> entities;

private:
    void addToEntity(IQObject *object);
    // Loads item's members into entity index; fresh: the entity was just appended as a
    // copy of entity 0, so its nested lists take item's lengths first.
    void loadEntity(int index, const cJSON *item, bool fresh, bool checked);
};
