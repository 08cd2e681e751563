// Saving: the loaded IQ file with the model's changes written into it.
#include "IQModel.h"

#include "CJsonHelpers.h"
#include "JsonPointer.h"
#include "NamePairing.h"
#include "SafeSave.h"

#include "cJSON.h"

#include <QDebug>
#include <QVector>

#include <cfloat>
#include <cmath>

namespace {

cJSON *firstSceneMember(cJSON *node)
{
    return CJsonHelpers::firstMemberContaining(node, "scene_isp");
}

// The IQ file keeps beside some arrays a plain member named like the array with "_len",
// holding its length; the description does not describe it. A Save that rewrites an
// array sets the companion standing beside it in the same object to the new length; one
// the file does not have is not added.
void syncCompanion(cJSON *parent, const cJSON *array)
{
    if (!cJSON_IsObject(parent) || !cJSON_IsArray(array) || !array->string)
        return;
    const QByteArray name = QByteArray(array->string) + "_len";
    cJSON *companion = cJSON_GetObjectItemCaseSensitive(parent, name.constData());
    if (cJSON_IsNumber(companion))
        cJSON_SetNumberHelper(companion, cJSON_GetArraySize(array));
}

// Every companion within a tree that a Save wrote whole.
void syncCompanionsWithin(cJSON *node)
{
    for (cJSON *child = node ? node->child : nullptr; child; child = child->next) {
        syncCompanion(node, child);
        syncCompanionsWithin(child);
    }
}

// The member named by the last token of path, added to its parent in root when missing;
// the companions of the arrays written with it follow.
void writeValue(cJSON *root, const QString &path, const cJSON *value)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    cJSON *parent = JsonPointer::resolve(root, path.left(slash));
    cJSON *target = JsonPointer::resolve(root, path);
    if (target) {
        CJsonHelpers::assign(target, value);
    } else {
        if (!parent || !cJSON_IsObject(parent))
            return;
        const QByteArray name = JsonPointer::unescapeToken(path.mid(slash + 1)).toUtf8();
        target = cJSON_Duplicate(value, true);
        if (!target)
            return;
        cJSON_AddItemToObject(parent, name.constData(), target);
    }
    syncCompanionsWithin(target);
    syncCompanion(parent, target);
}

// The value a member had right after the IQ file was loaded, found without a copy of
// the loaded document: the file's own value where the file has the member; for an
// entity the file's entity lacks, what it was copied from (entity 0, of the file or
// of the description); else the description's value. An entry of a named list is read
// from the loaded entry it was paired with (withEntry), whatever its place in the model.
class LoadedValues
{
public:
    LoadedValues(cJSON *file, cJSON *description) : mFile(file), mDescription(description) {}

    // These values, with the model's entry at entryPath (a list's path + "/" + index)
    // read from the loaded list's entry loadedIndex.
    LoadedValues withEntry(const QString &entryPath, int loadedIndex) const
    {
        LoadedValues out = *this;
        out.mEntries.append({entryPath, int(entryPath.count(QLatin1Char('/'))), loadedIndex});
        return out;
    }

    cJSON *at(const QString &modelPath) const
    {
        const QString path = loadedPath(modelPath);
        if (cJSON *node = JsonPointer::resolve(mFile, path))
            return node;
        const QString first = firstEntities(mFile, path);
        if (first != path)
            if (cJSON *node = JsonPointer::resolve(mFile, first))
                return node;
        return JsonPointer::resolve(mDescription, firstEntities(mDescription, path));
    }

private:
    struct Entry
    {
        QString path;  // the model's entry: "<list>/<index>"
        int token;     // the place of <index> among the path's tokens
        int loaded;    // the loaded entry it reads
    };

    // modelPath with the index of every paired entry it lies in replaced by the loaded
    // entry's index.
    QString loadedPath(const QString &modelPath) const
    {
        if (mEntries.isEmpty())
            return modelPath;
        QStringList tokens = modelPath.split(QLatin1Char('/'));
        for (const Entry &entry : mEntries) {
            const bool inside = modelPath == entry.path
                || (modelPath.startsWith(entry.path) && modelPath.at(entry.path.size()) == QLatin1Char('/'));
            if (inside && entry.token < tokens.size())
                tokens[entry.token] = QString::number(entry.loaded);
        }
        return tokens.join(QLatin1Char('/'));
    }

    // path with every index into an array of root replaced by 0.
    static QString firstEntities(cJSON *root, const QString &path)
    {
        const QStringList tokens = path.split(QLatin1Char('/'));
        QStringList out;
        cJSON *node = root;
        for (int i = 0; i < tokens.size(); ++i) {
            QString token = tokens.at(i);
            if (i > 0 && node) {
                if (cJSON_IsArray(node)) {
                    bool number = false;
                    token.toInt(&number);
                    if (number)
                        token = QStringLiteral("0");
                    node = cJSON_GetArrayItem(node, token.toInt());
                } else {
                    const QByteArray name = JsonPointer::unescapeToken(token).toUtf8();
                    node = cJSON_GetObjectItemCaseSensitive(node, name.constData());
                }
            }
            out.append(token);
        }
        return out.join(QLatin1Char('/'));
    }

    cJSON *mFile;
    cJSON *mDescription;
    QVector<Entry> mEntries;
};

// True when the entries of array are named: entity 0 holds a text member "name".
bool hasNamedEntries(IQGroupArray *array)
{
    if (array->entities.isEmpty())
        return false;
    for (const IQObject *member : array->entities.at(0))
        if (member->isElement() && member->isNamed(QStringLiteral("name")) && member->attr.type() == QLatin1String("string"))
            return true;
    return false;
}

// The "name" text of every item of list; false when an item has none.
bool entryNames(const cJSON *list, QVector<QByteArray> *names)
{
    for (const cJSON *item = list ? list->child : nullptr; item; item = item->next) {
        const cJSON *name = cJSON_IsObject(item) ? cJSON_GetObjectItemCaseSensitive(item, "name") : nullptr;
        if (!cJSON_IsString(name) || !name->valuestring)
            return false;
        names->append(QByteArray(name->valuestring));
    }
    return true;
}

// For each entry of the model's list now, the index of the loaded list's entry of the
// same name, -1 for a name the loaded list does not hold (pairNames: the n-th entry of a
// name held more than once in the model takes its n-th entry in the file, the order the
// load kept). Empty when an entry of either list has no name: such lists are paired by
// place.
QVector<int> pairByName(const cJSON *now, const cJSON *loaded)
{
    QVector<QByteArray> modelNames;
    QVector<QByteArray> loadedNames;
    if (!entryNames(now, &modelNames) || !entryNames(loaded, &loadedNames))
        return {};
    return pairNames(modelNames, loadedNames);
}

// An "f32" member holds a single-precision value, and the calibration records keep it as
// a float: one that did not change reads back from the file rounded (1.152 as
// 1.1519999504089355). Each number of such a value that is exactly a float, and the float
// the number at its place in loaded rounds to, takes the loaded number: the value did
// not change. Every other number is written as set: an "f64" value does not go through
// single precision (1 set over the file's 1.00000001 is a change), and integers are exact.
void keepLoadedNumbers(cJSON *value, const cJSON *loaded)
{
    if (!value || !loaded)
        return;
    if (cJSON_IsNumber(value) && cJSON_IsNumber(loaded)) {
        // Only numbers within a float's range went through one (converting any other to a
        // float is undefined).
        const auto floatRange = [](double v) { return std::isfinite(v) && std::fabs(v) <= FLT_MAX; };
        const double now = value->valuedouble;
        if (floatRange(now) && floatRange(loaded->valuedouble) && double(float(now)) == now
            && float(loaded->valuedouble) == float(now))
            cJSON_SetNumberHelper(value, loaded->valuedouble);
        return;
    }
    if (cJSON_IsArray(value) && cJSON_IsArray(loaded) && cJSON_GetArraySize(value) == cJSON_GetArraySize(loaded)) {
        const cJSON *then = loaded->child;
        for (cJSON *item = value->child; item && then; item = item->next, then = then->next)
            keepLoadedNumbers(item, then);
    }
}

bool holdsNumbers(const cJSON *value)
{
    if (cJSON_IsNumber(value))
        return true;
    if (cJSON_IsArray(value))
        for (const cJSON *item = value->child; item; item = item->next)
            if (holdsNumbers(item))
                return true;
    return false;
}

void mergeChanges(IQObject *object, cJSON *source, const LoadedValues &loaded, cJSON *target);

// The entries of a list as the file held them, each paired with the model's entry of
// its name: the model's order, the file's entries the model no longer holds left out,
// every member of a kept entry (described or not) carried with it and the model's
// changes written into it; an entry the file does not hold is the model's, as the
// description describes it.
void mergeNamedEntries(IQGroupArray *array, const QVector<int> &pairs, cJSON *now, cJSON *out,
                       cJSON *source, const LoadedValues &loaded, cJSON *target)
{
    QVector<cJSON *> held;
    for (cJSON *item = out->child; item; item = item->next)
        held.append(item);
    for (cJSON *item : held)
        cJSON_DetachItemViaPointer(out, item);
    int k = 0;
    for (cJSON *item = now->child; item; item = item->next, ++k) {
        const int from = pairs.at(k);
        if (from >= 0) {
            cJSON_AddItemToArray(out, held.at(from));
            held[from] = nullptr;
        } else {
            cJSON *added = cJSON_Duplicate(item, true);
            cJSON_AddItemToArray(out, added);
            syncCompanionsWithin(added);
        }
    }
    for (cJSON *left : held)
        cJSON_Delete(left);
    for (k = 0; k < pairs.size() && k < array->entities.size(); ++k) {
        if (pairs.at(k) < 0)
            continue;
        const LoadedValues entry = loaded.withEntry(JsonPointer::item(array->fullPath, k), pairs.at(k));
        for (IQObject *member : array->entities.at(k))
            mergeChanges(member, source, entry, target);
    }
}

// Writes into target every value of the object tree whose node in source differs from
// its value after the IQ file was loaded. Members that the object tree does not
// describe are left as they are in target.
void mergeChanges(IQObject *object, cJSON *source, const LoadedValues &loaded, cJSON *target)
{
    cJSON *now = JsonPointer::resolve(source, object->fullPath);
    if (!now)
        return;
    cJSON *then = loaded.at(object->fullPath);
    if (then && cJSON_Compare(now, then, true))
        return;

    if (object->isElement()) {
        const QString &type = object->attr.type();
        if (then && type == QLatin1String("f32") && holdsNumbers(now)) {
            CJsonHelpers::Ptr settled(cJSON_Duplicate(now, true));
            keepLoadedNumbers(settled.get(), then);
            if (!settled || cJSON_Compare(settled.get(), then, true))
                return;
            writeValue(target, object->fullPath, settled.get());
            return;
        }
        writeValue(target, object->fullPath, now);
        return;
    }
    cJSON *out = JsonPointer::resolve(target, object->fullPath);
    if (!out) {
        writeValue(target, object->fullPath, now);
        return;
    }
    if (IQGroupArray *array = object->asGroupArray()) {
        if (!cJSON_IsArray(now) || !cJSON_IsArray(out)) {
            writeValue(target, object->fullPath, now);
            return;
        }
        const QString parentPath = object->fullPath.left(object->fullPath.lastIndexOf(QLatin1Char('/')));
        if (hasNamedEntries(array)) {
            const QVector<int> pairs = pairByName(now, out);
            if (!pairs.isEmpty() || cJSON_GetArraySize(now) == 0) {
                mergeNamedEntries(array, pairs, now, out, source, loaded, target);
                syncCompanion(JsonPointer::resolve(target, parentPath), out);
                return;
            }
        }
        const int wanted = cJSON_GetArraySize(now);
        int have = cJSON_GetArraySize(out);
        while (have > wanted)
            cJSON_DeleteItemFromArray(out, --have);
        const int kept = have;
        int index = 0;
        for (cJSON *item = now->child; item; item = item->next, ++index) {
            if (index < kept)
                continue;
            cJSON *added = cJSON_Duplicate(item, true);
            cJSON_AddItemToArray(out, added);
            syncCompanionsWithin(added);
        }
        syncCompanion(JsonPointer::resolve(target, parentPath), out);
        for (int k = 0; k < kept && k < array->entities.size(); ++k)
            for (IQObject *member : array->entities.at(k))
                mergeChanges(member, source, loaded, target);
        return;
    }
    for (IQObject *child : object->children)
        mergeChanges(child, source, loaded, target);
}

} // namespace

bool IQModel::saveIQFile(const QString &file, QByteArray *written)
{
    IQLocker lock(&pathMap);
    auto fail = [&](const QString &message) {
        qDebug().noquote() << message;
        mLastError = message;
        return false;
    };
    if (!document)
        return fail(QStringLiteral("UI file is empty!"));
    if (!loadedIQ)
        return fail(QStringLiteral("IQ file is empty!"));
    if (scenePath.isEmpty())
        return fail(QStringLiteral("Scene name is empty!"));

    CJsonHelpers::Ptr copy(cJSON_Duplicate(loadedIQ, true));
    cJSON *targetScene = firstSceneMember(findNode(scenePath, copy.get()));
    if (!targetScene)
        return fail(QStringLiteral("(IQFile): Can not find node: ") + scenePath + QStringLiteral("/scene_isp*"));
    const QString uiScene = QStringLiteral("/main_scene/0/sub_scene/0");
    cJSON *sourceScene = firstSceneMember(findNode(uiScene, document));
    if (!sourceScene || !rootGroup)
        return fail(QStringLiteral("(IQFile): Can not find node: /main_scene/0/sub_scene/0/scene_isp*"));
    // What changed is found against the loaded file and the description, both kept
    // anyway, so loading needs no copy of the working document.
    const LoadedValues loadedScene(firstSceneMember(findNode(scenePath, loadedIQ)),
                                   firstSceneMember(findNode(uiScene, pristineDocument)));
    mergeChanges(rootGroup, sourceScene, loadedScene, targetScene);
    const LoadedValues loadedParts(loadedIQ, pristineDocument);
    for (const char *part : {"/sensor_calib", "/module_calib", "/sys_static_cfg"}) {
        IQObject *group = getObject(QLatin1String(part));
        if (!group || !findNode(QLatin1String(part), copy.get()))
            continue; // a part missing from the loaded file stays missing
        mergeChanges(group, document, loadedParts, copy.get());
    }

    const QByteArray text = CJsonHelpers::print(copy.get());
    if (text.isEmpty())
        return fail(QStringLiteral("(IQFile): Update parameter failed!"));
    QString why;
    if (!SafeSave::write(file, text, true, &why))
        return fail(why);
    mLastError.clear();
    if (written)
        *written = text;
    return true;
}
