/*
 * Wraps cJSON operations for the model: a deleter that frees a tree with cJSON_Delete, an in-place
 * assign that makes one tree equal another while reusing the target's nodes, clamping
 * double-to-integer conversions, a substring lookup among object members, printing into a
 * QByteArray, and reading a string value as QString. assign walks both trees in step through
 * overwrite. Wherever the kind, name or ownership of a node differs, it falls back to
 * replaceContent, which swaps in a deep copy.
 */
#include "CJsonHelpers.h"

#include "cJSON.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace CJsonHelpers {

void Deleter::operator()(cJSON *item) const
{
    cJSON_Delete(item);
}

namespace {

// target's type, value and children become a deep copy of source's; its name and its
// place among its siblings stay.
void replaceContent(cJSON *target, const cJSON *source)
{
    // The copy is made before target is touched, so a failed duplicate leaves target unchanged.
    cJSON *copy = cJSON_Duplicate(source, true);
    if (!copy)
        return;
    // A reference node does not own its child or valuestring, so these are not freed; only its
    // pointers are replaced, and the reference flag is cleared below because target now owns the
    // copy's content.
    const bool reference = (target->type & cJSON_IsReference) != 0;
    if (!reference) {
        if (target->child)
            cJSON_Delete(target->child);
        if (target->valuestring)
            cJSON_free(target->valuestring);
    }
    // target keeps its own name flag and drops the copy's, because the name stays target's.
    const int nameFlags = target->type & cJSON_StringIsConst;
    target->type = (copy->type & ~(cJSON_IsReference | cJSON_StringIsConst)) | nameFlags;
    target->child = copy->child;
    target->valuestring = copy->valuestring;
    target->valueint = copy->valueint;
    target->valuedouble = copy->valuedouble;
    // Detaching child and valuestring from the copy stops cJSON_Delete from freeing what target
    // now holds.
    copy->child = nullptr;
    copy->valuestring = nullptr;
    cJSON_Delete(copy);
}

bool sameName(const cJSON *a, const cJSON *b)
{
    if ((a->type | b->type) & cJSON_StringIsConst)
        return false; // a shared name is not written over
    // Two unnamed nodes, such as array items, match; a named node never matches an unnamed one.
    if (!a->string || !b->string)
        return a->string == b->string;
    return std::strcmp(a->string, b->string) == 0;
}

// Makes target equal to source, writing over target's own nodes wherever they have the
// kind (and, for members, the name) of source's: reading back a value of the shape it
// had allocates nothing. Where the two differ, target takes a copy of that part.
void overwrite(cJSON *target, const cJSON *source)
{
    const int kind = source->type & 0xFF;
    const bool ownsContent = (target->type & cJSON_IsReference) == 0;
    // Only these seven plain kinds are rewritten in place; any other kind, such as cJSON_Raw,
    // takes a copy.
    const bool simpleKind = kind == cJSON_False || kind == cJSON_True || kind == cJSON_NULL ||
                            kind == cJSON_Number || kind == cJSON_String || kind == cJSON_Array ||
                            kind == cJSON_Object;
    // A string needs valuestring on both sides and any other kind needs it on neither, so this
    // path never creates or drops a string buffer.
    const bool textsFit = kind == cJSON_String ? target->valuestring && source->valuestring
                                               : !target->valuestring && !source->valuestring;
    if (!ownsContent || !simpleKind || (target->type & 0xFF) != kind || !textsFit) {
        replaceContent(target, source);
        return;
    }
    // If cJSON_SetValuestring returns null, the whole node is replaced by a copy instead.
    if (kind == cJSON_String && std::strcmp(target->valuestring, source->valuestring) != 0 &&
        !cJSON_SetValuestring(target, source->valuestring)) {
        replaceContent(target, source);
        return;
    }
    target->valueint = source->valueint;
    target->valuedouble = source->valuedouble;
    if (kind != cJSON_Array && kind != cJSON_Object)
        return;
    cJSON *t = target->child;
    const cJSON *s = source->child;
    while (t && s) {
        // The type must be exactly cJSON_Number with no flags, with no name and no text on either
        // side.
        if (t->type == cJSON_Number && s->type == cJSON_Number && !t->string && !s->string &&
            !t->valuestring && !s->valuestring) {
            // An item of a table: the case worth a shortcut.
            t->valueint = s->valueint;
            t->valuedouble = s->valuedouble;
        } else if (sameName(t, s)) {
            overwrite(t, s);
        } else {
            // A child whose name differs is replaced in place by a copy, so target's child order
            // follows source.
            cJSON *copy = cJSON_Duplicate(s, true);
            if (!copy)
                return;
            cJSON_ReplaceItemViaPointer(target, t, copy);
            // cJSON_ReplaceItemViaPointer frees the old t, so the walk continues from copy.
            t = copy;
        }
        t = t->next;
        s = s->next;
    }
    // Surplus target children are detached and freed: target [1,2,3] assigned from [1,2] loses the
    // 3.
    while (t) {
        cJSON *surplus = t;
        t = t->next;
        cJSON_Delete(cJSON_DetachItemViaPointer(target, surplus));
    }
    // Missing children are copied in at the end; cJSON_AddItemToArray only links the item, so
    // named members of an object keep their names.
    for (; s; s = s->next) {
        cJSON *copy = cJSON_Duplicate(s, true);
        if (!copy)
            return;
        cJSON_AddItemToArray(target, copy);
    }
}

} // namespace

void assign(cJSON *target, const cJSON *source)
{
    // A null argument or self-assignment does nothing.
    if (!target || !source || target == source)
        return;
    overwrite(target, source);
}

int toInt(double value)
{
    // NaN gives 0, values outside the int range clamp to its ends, and others truncate toward
    // zero: 2.9 gives 2, -2.9 gives -2 and 3e9 gives 2147483647.
    if (std::isnan(value))
        return 0;
    if (value >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(value);
}

unsigned int toUInt(double value)
{
    // NaN and anything at or below zero give 0, and 4294967295 or above clamps: -1.5 gives 0 and
    // 7.8 gives 7.
    if (std::isnan(value) || value <= 0.0)
        return 0u;
    if (value >= 4294967295.0)
        return 4294967295u;
    return static_cast<unsigned int>(value);
}

cJSON *firstMemberContaining(cJSON *node, const char *part)
{
    if (!node)
        return nullptr;
    // Returns the first member in document order whose name contains part anywhere; unnamed
    // children are skipped.
    for (cJSON *member = node->child; member; member = member->next)
        if (member->string && std::strstr(member->string, part))
            return member;
    return nullptr;
}

QByteArray print(const cJSON *item, bool formatted)
{
    if (!item)
        return QByteArray();
    // cJSON allocates the printed text, and it is freed with cJSON_free once QByteArray has copied
    // it.
    char *text = formatted ? cJSON_Print(item) : cJSON_PrintUnformatted(item);
    if (!text)
        return QByteArray();
    QByteArray out(text);
    cJSON_free(text);
    return out;
}

QString text(const cJSON *item)
{
    // An absent or non-string item gives a null QString rather than an error.
    if (!item || !cJSON_IsString(item) || !item->valuestring)
        return QString();
    return QString::fromUtf8(item->valuestring);
}

} // namespace CJsonHelpers
