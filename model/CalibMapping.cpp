/*
 * Shared steps for moving fixed-size calibration records in and out of IQ lists: counting and
 * capping entries, rewriting a list to a count or to a list of names, and copying a text member
 * into a fixed field. Both rewrites hold the path map's lock and build new entries from the list's
 * own entries or from the pristine document.
 */
#include "CalibMapping.h"

#include "CJsonHelpers.h"
#include "IQGroupArray.h"
#include "JsonPointer.h"
#include "NamePairing.h"

#include "cJSON.h"

#include <QDebug>
#include <QVector>

namespace CalibMapping {

int entryCount(const IQModel &model, const QString &list)
{
    IQGroupArray *array = model.getGroupArray(list);
    return array ? array->entityCount() : 0;
}

// Example: count 9 with capacity 7 gives 7 and the note "9 entries, the first 7 are used"; a
// negative count gives 0.
int cutCount(const QString &what, int count, int capacity, QStringList *notes)
{
    if (count <= capacity)
        return qMax(count, 0);
    qDebug().noquote() << QStringLiteral("JsonIQ size (%1) != CalibData size (%2)").arg(count).arg(capacity);
    qDebug().noquote() << "Use the smaller one";
    if (notes)
        notes->append(QStringLiteral("%1: %2 entries, the first %3 are used").arg(what).arg(count).arg(capacity));
    return capacity;
}

bool rewriteList(IQModel &model, const QString &path, int count)
{
    IQLocker lock(&model.pathMap);
    IQGroupArray *array = model.getGroupArray(path);
    if (!array || array->entityCount() < 1) {
        qDebug().noquote() << "Can not find member: " + path;
        return false;
    }
    // Entry 0 stays as the template: with count 3 the list is cut to one entry and two copies
    // follow. A count of 0 still leaves one entry, which the final check accepts.
    while (array->entityCount() > 1)
        array->removeEntity(1);
    for (int i = 1; i < count; ++i)
        array->appendEntityCopy(0);
    return array->entityCount() == qMax(count, 1);
}

namespace {

// The description's first entry of array (its path with every index 0).
const cJSON *describedEntry(const IQModel &model, const IQGroupArray *array)
{
    // A list outside the main document is looked up below the first sub-scene's tuning object.
    // Each index token of the path is replaced by item 0, and a missing step yields null.
    cJSON *node = model.pristineDocument;
    if (array->root != model.document)
        node = CJsonHelpers::firstMemberContaining(IQModel::findNode(QStringLiteral("/main_scene/0/sub_scene/0"), node),
                                                  "scene_isp");
    const QStringList tokens = array->fullPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &token : tokens) {
        if (cJSON_IsArray(node))
            node = cJSON_GetArrayItem(node, 0);
        else if (cJSON_IsObject(node))
            node = cJSON_GetObjectItemCaseSensitive(node, JsonPointer::unescapeToken(token).toUtf8().constData());
        else
            return nullptr;
    }
    return cJSON_IsArray(node) ? cJSON_GetArrayItem(node, 0) : nullptr;
}

} // namespace

bool rewriteList(IQModel &model, const QString &path, const QStringList &names)
{
    IQLocker lock(&model.pathMap);
    IQGroupArray *array = model.getGroupArray(path);
    if (!array || array->entityCount() < 1 || names.isEmpty()) {
        qDebug().noquote() << "Can not find member: " + path;
        return false;
    }
    const cJSON *items = array->node();
    const int had = array->entityCount();
    QStringList held;
    // Names are gathered up to the first entry without a text name; if that leaves fewer names
    // than entries, the list falls back to the count rewrite.
    for (const cJSON *item = cJSON_IsArray(items) ? items->child : nullptr; item; item = item->next) {
        const cJSON *name = cJSON_GetObjectItemCaseSensitive(item, "name");
        if (!cJSON_IsString(name) || !name->valuestring)
            break;
        held.append(QString::fromUtf8(name->valuestring));
    }
    if (held.size() != had)
        return rewriteList(model, path, names.size());
    const cJSON *described = describedEntry(model, array);
    const QVector<int> pairs = pairNames(names, held);
    // New entries go behind the old ones, so an index from pairs still addresses an old entry; the
    // old ones are then removed from the front. Two old entries and two names give four entries
    // before two removals.
    for (const int from : pairs) {
        if (from >= 0) {
            array->appendEntityCopy(from);
        } else if (described) {
            array->appendDescribedEntity(described);
        } else {
            qDebug().noquote() << "Can not find the description of: " + path;
            return false;
        }
    }
    for (int j = 0; j < had; ++j)
        array->removeEntity(0);
    return array->entityCount() == names.size();
}

bool readName(IQModel &model, const QString &path, char *field, int size, QStringList *notes)
{
    QString text;
    if (!model.ReadStringValueFromJsonIQ(path, text))
        return false;
    const QByteArray bytes = text.toLatin1();
    // size counts the terminator: with size 20, a 25-character text keeps 19 characters and adds a
    // note.
    const int n = qMin(bytes.size(), size - 1);
    std::memcpy(field, bytes.constData(), size_t(n));
    field[n] = '\0';
    if (n < bytes.size() && notes)
        notes->append(QStringLiteral("%1: \"%2\" is cut to %3 characters").arg(path, text).arg(size - 1));
    return true;
}

} // namespace CalibMapping
