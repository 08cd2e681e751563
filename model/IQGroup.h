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

    // Copies the values of a JSON object into the subtree. checked: the caller has
    // checked every value against the members it goes to (IQElement::updateFromJson).
    void loadFromJson(const cJSON *object, bool checked = false);
    // Gives every array of an "array_table_ui" group the same shape.
    bool resizeArrayTable(int rows, int cols);

    // Patches that write the group's current values to the board; null when the
    // group's node is missing (or, for the last two, has no members). Each is also
    // dumped to "Write.json", "WriteNoGroup.json" or "WriteForceReplace.json".
    cJSON *makeWritePatch();
    cJSON *makeWriteNoGroupPatch();
    cJSON *makeWriteForceReplacePatch();
    // Gives the members of object values that differ from the real ones, so that a
    // patch from it to the real node carries every member to be written.
    static void fakeValues(cJSON *object, bool forceReplace);
    // A member named like an array of the same object followed by "_len".
    static bool isLenCompanion(const cJSON *object, const cJSON *member);

    // Deep copy of source into target (same kind); the copies are not registered.
    static void copyTree(const IQGroup *source, IQGroup *target);
    // A deep copy of one object of any kind, made with c's path, attribute and root.
    IQObject *deepCopyChild(const IQObject *child);

private:
    cJSON *makeFakedPatch(bool forceReplace, const QString &dumpFile);
};
