#pragma once

#include "IQObject.h"

class IQElement;

// A parameter group (attribute type "struct"): its members in document order.
class IQGroup : public IQObject
{
public:
    IQGroup(const QString &fullPath, const JsonAttr &attr, cJSON *root, IQPathMap *pathMap);

    // A new, childless group with other's path, attribute, root and path map. The caller
    // owns it (page builders fill such temporary groups with addChild).
    static IQGroup *cloneFrom(const IQObject *other);

    // Appends object and enters it into the path map under its full path.
    void addChild(IQObject *object);
    // First leaf child with that name; logs "Can not find element: " unless the name
    // contains "_len".
    IQElement *findElement(const QString &name);
    // First "struct" or "struct_list" child with that name, silently.
    IQGroup *findGroup(const QString &name);

    // Copies the values of a JSON object into the subtree.
    void loadFromJson(const cJSON *object);
    // Gives every array of an "array_table_ui" group the same shape.
    bool resizeArrayTable(int rows, int cols);

    // Deep copy of source into target (same kind); the copies are not registered.
    static void copyTree(const IQGroup *source, IQGroup *target);
    // A deep copy of one object of any kind, made with c's path, attribute and root.
    IQObject *deepCopyChild(const IQObject *child);
};
