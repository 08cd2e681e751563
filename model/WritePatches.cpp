// The patches with which a group's current values are written to the board.
#include "IQGroup.h"

#include "CJsonHelpers.h"
#include "PatchTools.h"

#include "cJSON.h"
#include "cJSON_Utils.h"

#include <QDebug>

#include <cmath>

namespace {

// NoGroup fakes only the top-level members; ForceReplace also descends into nested objects and
// into objects inside arrays.
enum class FakeMode { NoGroup, ForceReplace };

// True when any element is a number, a string or an array; an empty array, or one holding only
// objects, gives false.
bool holdsScalarOrArray(const cJSON *array)
{
    for (const cJSON *item = array->child; item; item = item->next)
        if (cJSON_IsNumber(item) || cJSON_IsString(item) || cJSON_IsArray(item))
            return true;
    return false;
}

// Returns 12345.678, or its negative when the value lies within 1 of it, so the fake always
// differs from the value. For example, 12345.5 gives −12345.678.
double fakeNumber(double value)
{
    const double fake = 12345.678;
    return std::fabs(value - fake) < 1.0 ? -fake : fake;
}

void fakeMembers(cJSON *object, FakeMode mode)
{
    cJSON *member = object->child;
    while (member) {
        // next is saved first because the member may be detached and deleted below.
        cJSON *next = member->next;
        if (cJSON_IsNumber(member)) {
            // A _len companion keeps its real value, so it does not show up as changed.
            if (!IQGroup::isLenCompanion(object, member))
                cJSON_SetNumberHelper(member, fakeNumber(member->valuedouble));
        } else if (cJSON_IsBool(member)) {
            // A literal bool takes edits like a number: the opposite literal makes the
            // patch carry its value.
            member->type = (member->type & ~0xFF) | (cJSON_IsTrue(member) ? cJSON_False : cJSON_True);
        } else if (cJSON_IsString(member)) {
            cJSON_SetValuestring(member, "#Fake#");
        } else if (cJSON_IsArray(member)) {
            if (holdsScalarOrArray(member)) {
                // An array holding scalars or arrays is removed from the copy rather than faked.
                cJSON_Delete(cJSON_DetachItemViaPointer(object, member));
            } else if (mode == FakeMode::ForceReplace) {
                for (cJSON *item = member->child; item; item = item->next)
                    if (cJSON_IsObject(item))
                        fakeMembers(item, mode);
            }
        } else if (cJSON_IsObject(member) && mode == FakeMode::ForceReplace) {
            fakeMembers(member, mode);
        }
        member = next;
    }
}

} // namespace

bool IQGroup::isLenCompanion(const cJSON *object, const cJSON *member)
{
    // For example, "gain_len" counts as a companion only when the same object also has a "gain"
    // member.
    if (!member || !member->string)
        return false;
    const QByteArray name(member->string);
    if (name.size() < 4 || !name.endsWith("_len"))
        return false;
    const QByteArray base = name.left(name.size() - 4);
    // A base name longer than 127 bytes is never treated as a companion.
    if (base.size() > 127)
        return false;
    return cJSON_GetObjectItem(object, base.constData()) != nullptr;
}

void IQGroup::fakeValues(cJSON *object, bool forceReplace)
{
    if (object)
        fakeMembers(object, forceReplace ? FakeMode::ForceReplace : FakeMode::NoGroup);
}

cJSON *IQGroup::makeWritePatch()
{
    // The lock covers node() and the whole patch build.
    IQLocker lock(pathMap);
    cJSON *n = node();
    if (!n) {
        PatchTools::dump(nullptr, QStringLiteral("Write.json"));
        return nullptr;
    }
    CJsonHelpers::Ptr empty(cJSON_CreateObject());
    // Diffing from an empty object makes every member of the node appear as added.
    cJSON *patch = PatchTools::generate(empty.get(), n);
    PatchTools::prefixPaths(patch, fullPath);
    PatchTools::dump(patch, QStringLiteral("Write.json"));
    return patch;
}

cJSON *IQGroup::makeFakedPatch(bool forceReplace, const QString &dumpFile)
{
    IQLocker lock(pathMap);
    cJSON *n = node();
    if (!n) {
        qDebug().noquote() << "pNode is empty!";
        return nullptr;
    }
    // An object with no members would give an empty patch, so it is refused with a log line.
    if (!n->child) {
        qDebug().noquote() << "pNode has no child!";
        return nullptr;
    }
    // The faked copy is diffed against the real node, so the patch sets each faked member back to
    // its real value.
    CJsonHelpers::Ptr fake(cJSON_Duplicate(n, true));
    fakeValues(fake.get(), forceReplace);
    cJSON *patch = PatchTools::generate(fake.get(), n);
    PatchTools::prefixPaths(patch, fullPath);
    // The registered-path filter is skipped at the root and when there is no path map.
    if (fullPath != QLatin1String("/") && pathMap)
        PatchTools::filterRegistered(patch, *pathMap);
    PatchTools::dump(patch, dumpFile);
    return patch;
}

cJSON *IQGroup::makeWriteNoGroupPatch()
{
    return makeFakedPatch(false, QStringLiteral("WriteNoGroup.json"));
}

cJSON *IQGroup::makeWriteForceReplacePatch()
{
    return makeFakedPatch(true, QStringLiteral("WriteForceReplace.json"));
}
