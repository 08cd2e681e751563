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

void assign(cJSON *target, const cJSON *source)
{
    if (!target || !source || target == source)
        return;
    cJSON *copy = cJSON_Duplicate(source, true);
    if (!copy)
        return;
    const bool reference = (target->type & cJSON_IsReference) != 0;
    if (!reference) {
        if (target->child)
            cJSON_Delete(target->child);
        if (target->valuestring)
            cJSON_free(target->valuestring);
    }
    const int nameFlags = target->type & cJSON_StringIsConst;
    target->type = (copy->type & ~(cJSON_IsReference | cJSON_StringIsConst)) | nameFlags;
    target->child = copy->child;
    target->valuestring = copy->valuestring;
    target->valueint = copy->valueint;
    target->valuedouble = copy->valuedouble;
    copy->child = nullptr;
    copy->valuestring = nullptr;
    cJSON_Delete(copy);
}

double number(const cJSON *item)
{
    if (!item)
        return 0.0;
    if (cJSON_IsTrue(item))
        return 1.0;
    if (cJSON_IsNumber(item))
        return item->valuedouble;
    return 0.0;
}

int toInt(double value)
{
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
    for (cJSON *member = node->child; member; member = member->next)
        if (member->string && std::strstr(member->string, part))
            return member;
    return nullptr;
}

QByteArray print(const cJSON *item, bool formatted)
{
    if (!item)
        return QByteArray();
    char *text = formatted ? cJSON_Print(item) : cJSON_PrintUnformatted(item);
    if (!text)
        return QByteArray();
    QByteArray out(text);
    cJSON_free(text);
    return out;
}

QString text(const cJSON *item)
{
    if (!item || !cJSON_IsString(item) || !item->valuestring)
        return QString();
    return QString::fromUtf8(item->valuestring);
}

} // namespace CJsonHelpers
