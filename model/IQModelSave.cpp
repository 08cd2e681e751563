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

// The member named by the last token of path, added to its parent in root when missing.
void writeValue(cJSON *root, const QString &path, const cJSON *value)
{
    if (cJSON *target = JsonPointer::resolve(root, path)) {
        CJsonHelpers::assign(target, value);
        return;
    }
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    cJSON *parent = JsonPointer::resolve(root, path.left(slash));
    if (!parent || !cJSON_IsObject(parent))
        return;
    const QByteArray name = JsonPointer::unescapeToken(path.mid(slash + 1)).toUtf8();
    cJSON_AddItemToObject(parent, name.constData(), cJSON_Duplicate(value, true));
}

// Writes into target every value of the object tree whose node in source differs from
// its node in snapshot (the state after the IQ file was loaded). Members that the
// object tree does not describe are left as they are in target.
void mergeChanges(IQObject *object, cJSON *source, cJSON *snapshot, cJSON *target)
{
    cJSON *now = JsonPointer::resolve(source, object->fullPath);
    if (!now)
        return;
    cJSON *then = JsonPointer::resolve(snapshot, object->fullPath);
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
            CJsonHelpers::assign(out, now);
            return;
        }
        const int wanted = cJSON_GetArraySize(now);
        int have = cJSON_GetArraySize(out);
        while (have > wanted)
            cJSON_DeleteItemFromArray(out, --have);
        const int kept = have;
        int index = 0;
        for (cJSON *item = now->child; item; item = item->next, ++index)
            if (index >= kept)
                cJSON_AddItemToArray(out, cJSON_Duplicate(item, true));
        for (int k = 0; k < kept && k < array->entities.size(); ++k)
            for (IQObject *member : array->entities.at(k))
                mergeChanges(member, source, snapshot, target);
        return;
    }
    for (IQObject *child : object->children)
        mergeChanges(child, source, snapshot, target);
}

} // namespace

bool IQModel::saveIQFile(const QString &file)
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
    cJSON *snapshotScene = firstSceneMember(findNode(uiScene, loadedDocument));

    mergeChanges(rootGroup, sourceScene, snapshotScene, targetScene);
    for (const char *part : {"/sensor_calib", "/module_calib", "/sys_static_cfg"}) {
        IQObject *group = getObject(QLatin1String(part));
        if (!group || !findNode(QLatin1String(part), copy.get()))
            continue; // a part missing from the loaded file stays missing
        mergeChanges(group, document, loadedDocument, copy.get());
    }

    const QByteArray text = CJsonHelpers::print(copy.get());
    if (text.isEmpty())
        return fail(QStringLiteral("(IQFile): Update parameter failed!"));
    QString why;
    if (!SafeSave::write(file, text, true, &why))
        return fail(why);
    mLastError.clear();
    return true;
}
