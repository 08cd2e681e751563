#pragma once

#include "cJSON.h"

#include <QByteArray>
#include <QString>

#include <memory>

// Small helpers over cJSON shared by the model.
namespace CJsonHelpers {

struct Deleter
{
    void operator()(cJSON *item) const;
};
using Ptr = std::unique_ptr<cJSON, Deleter>;

// Makes target equal to source in place: target keeps its member name and its place
// among its siblings, everything else (type, value, children) becomes equal to source's.
// Nodes of target that already have the kind and name of source's are written over, not
// replaced, so a value read again in the same shape costs no allocation. target and
// source must not lie inside one another.
void assign(cJSON *target, const cJSON *source);

// Numeric value of a number or a bool (true 1, false 0); 0 for anything else. Inline,
// as cJSON's own type tests are calls into the library and tables read this per value.
inline double number(const cJSON *item)
{
    if (!item)
        return 0.0;
    const int kind = item->type & 0xFF;
    if (kind == cJSON_True)
        return 1.0;
    return kind == cJSON_Number ? item->valuedouble : 0.0;
}
// The value as cJSON's integer field holds it: truncated and saturated to 32 bits.
int toInt(double value);
// Truncated and clamped to 0..4294967295.
unsigned int toUInt(double value);

// The first member of node whose name contains part (a scene node's "scene_isp2x"
// tuning object, for instance); null when there is none.
cJSON *firstMemberContaining(cJSON *node, const char *part);

// cJSON_Print as a QByteArray (empty for null).
QByteArray print(const cJSON *item, bool formatted = true);

// Text of a node as UTF-8 (empty when it holds no string).
QString text(const cJSON *item);

} // namespace CJsonHelpers
