// Saving: the loaded IQ file with the model's changes written into it.
#include "IQModel.h"

#include "CJsonHelpers.h"
#include "JsonPointer.h"
#include "SafeSave.h"

#include "cJSON.h"

#include <QDebug>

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
// of the description); else the description's value.
class LoadedValues
{
public:
    LoadedValues(cJSON *file, cJSON *description) : mFile(file), mDescription(description) {}

    cJSON *at(const QString &path) const
    {
        if (cJSON *node = JsonPointer::resolve(mFile, path))
            return node;
        const QString first = firstEntities(mFile, path);
        if (first != path)
            if (cJSON *node = JsonPointer::resolve(mFile, first))
                return node;
        return JsonPointer::resolve(mDescription, firstEntities(mDescription, path));
    }

private:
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
};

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
        const QString parentPath = object->fullPath.left(object->fullPath.lastIndexOf(QLatin1Char('/')));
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
