/*
 * Generates, prefixes, filters and writes JSON patches. generate wraps the cJSON_Utils generator
 * and mends the sibling links it leaves; filterRegistered keeps only operations reaching visible
 * registered objects or their array items; dumps go to a file directly or through the DumpWriter
 * queue that waitForDumps drains.
 */
#include "PatchTools.h"

#include "CJsonHelpers.h"
#include "DumpWriter.h"
#include "IQObject.h"
#include "IQPathMap.h"

#include "cJSON.h"
#include "cJSON_Utils.h"

#include <QDebug>
#include <QFile>
#include <QRegularExpression>

#include <vector>

namespace PatchTools {

void relinkChildren(cJSON *node)
{
    // Iterative, so a deep document cannot exhaust the stack.
    std::vector<cJSON *> pending{node};
    while (!pending.empty()) {
        cJSON *parent = pending.back();
        pending.pop_back();
        if (!parent || !parent->child)
            continue;
        cJSON *last = parent->child;
        for (cJSON *item = parent->child; item; item = item->next) {
            last = item;
            if (item->child)
                pending.push_back(item);
        }
        // In cJSON the first child's prev points at the last child; appending reads it to find the
        // end.
        parent->child->prev = last;
    }
}

cJSON *generate(cJSON *from, cJSON *to)
{
    cJSON *patch = cJSONUtils_GeneratePatches(from, to);
    // Both documents come back sorted in place, so their links are mended after the patch is
    // taken.
    relinkChildren(from);
    relinkChildren(to);
    return patch;
}

void prefixPaths(cJSON *patch, const QString &prefix)
{
    // A prefix of "/" would turn "/a" into "//a".
    if (!patch || prefix == QLatin1String("/"))
        return;
    const QByteArray bytes = prefix.toUtf8();
    for (cJSON *op = patch->child; op; op = op->next) {
        if (!cJSON_GetObjectItem(op, "op")) {
            qDebug().noquote() << "Can not find node: op";
            continue;
        }
        cJSON *path = cJSON_GetObjectItem(op, "path");
        if (!path || !cJSON_IsString(path)) {
            qDebug().noquote() << "Can not find node: path";
            continue;
        }
        // For prefix "/isp" and path "/gain/0" this gives "/isp/gain/0".
        const QByteArray full = bytes + QByteArray(path->valuestring);
        cJSON_SetValuestring(path, full.constData());
    }
}

void dump(const cJSON *patch, const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        qDebug().noquote() << "Can not open file: " + fileName;
        return;
    }
    if (patch)
        file.write(CJsonHelpers::print(patch));
}

void dumpQueued(const cJSON *patch, const QString &fileName)
{
    // A copy is queued because the writer thread runs after this returns, while patch stays the
    // caller's.
    DumpWriter::instance().post(fileName, CJsonHelpers::Ptr(patch ? cJSON_Duplicate(patch, true) : nullptr));
}

void waitForDumps()
{
    DumpWriter::instance().waitIdle();
}

void filterRegistered(cJSON *patch, const IQPathMap &pathMap)
{
    if (!patch)
        return;
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    cJSON *op = patch->child;
    while (op) {
        // Taken before op may be detached and deleted.
        cJSON *next = op->next;
        const QString path = CJsonHelpers::text(cJSON_GetObjectItem(op, "path"));
        bool keep = false;
        if (IQObject *object = pathMap.value(path, nullptr)) {
            keep = !object->attr.hide;
        } else {
            const int slash = path.lastIndexOf(QLatin1Char('/'));
            // A path not registered itself may be an array item: "/lsc/table/3" is kept when
            // "/lsc/table" is registered and visible; a path whose only slash is the first
            // character is not tried.
            if (slash > 0 && digits.match(path.mid(slash + 1)).hasMatch()) {
                IQObject *array = pathMap.value(path.left(slash), nullptr);
                keep = array && !array->attr.hide;
            }
        }
        if (!keep)
            cJSON_Delete(cJSON_DetachItemViaPointer(patch, op));
        op = next;
    }
}

} // namespace PatchTools
