#include "BoardDocument.h"

#include "CJsonHelpers.h"
#include "JsonParser.h"

#include "cJSON.h"
#include "cJSON_Utils.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

void logLine(const QString &line)
{
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

// The document's compact text.
QByteArray printed(const cJSON *item)
{
    return CJsonHelpers::print(item, false);
}

} // namespace

// ---- document -------------------------------------------------------------------

BoardDocument::~BoardDocument()
{
    cJSON_Delete(mRoot);
}

bool BoardDocument::load(const QString &iqFile, const QString &scene, QString *error)
{
    const QByteArray bytes = JsonParser::readFile(iqFile);
    CJsonHelpers::Ptr iq(bytes.isEmpty() ? nullptr : cJSON_ParseWithLength(bytes.constData(), size_t(bytes.size())));
    if (!iq) {
        *error = QStringLiteral("Can not read the IQ file as JSON: ") + iqFile;
        return false;
    }
    cJSON *sceneNode = cJSONUtils_GetPointerCaseSensitive(iq.get(), scene.toUtf8().constData());
    cJSON *tuning = nullptr;
    for (cJSON *m = sceneNode ? sceneNode->child : nullptr; m && !tuning; m = m->next)
        if (m->string && std::strstr(m->string, "scene_isp"))
            tuning = m;
    if (!tuning || !cJSON_IsObject(tuning)) {
        *error = QStringLiteral("The IQ file has no tuning object (scene_isp*) at ") + scene;
        return false;
    }
    cJSON *root = cJSON_DetachItemViaPointer(sceneNode, tuning);
    // The system parts sit beside the scene's members; "/uapi/0" is the first item of
    // the "uapi" array, so the whole array comes along.
    for (const char *part : {"uapi", "sys_static_cfg", "sensor_calib", "module_calib"}) {
        cJSON *node = cJSON_DetachItemFromObjectCaseSensitive(iq.get(), part);
        if (!node) {
            logLine(QStringLiteral("note: the IQ file has no /%1").arg(QLatin1String(part)));
            continue;
        }
        if (cJSON_GetObjectItemCaseSensitive(root, part))
            cJSON_DeleteItemFromObjectCaseSensitive(root, part);
        cJSON_AddItemToObject(root, part, node);
    }
    cJSON_Delete(mRoot);
    mRoot = root;
    mPrinted.clear();
    return true;
}

const QByteArray &BoardDocument::printedForm(const cJSON *node) const
{
    auto it = mPrinted.find(node);
    if (it == mPrinted.end())
        it = mPrinted.emplace(node, printed(node)).first;
    return it->second;
}

bool BoardDocument::answerGet(const QByteArray &payload, QByteArray *answer, QStringList *paths,
                              QStringList *missing, qint64 limit) const
{
    CJsonHelpers::Ptr request(cJSON_ParseWithLength(payload.constData(), size_t(payload.size())));
    if (!cJSON_IsArray(request.get()) || !request->child)
        return false;
    // The answer is put together from the printed form of each value, kept per node
    // until the document changes, so that an unchanged value is printed once. Its size
    // is known from those printed forms before any of it is built: a request whose
    // answer would pass the limit is refused without a large buffer.
    struct Entry
    {
        QByteArray pathText;   // the path as a JSON string
        const QByteArray *value;
    };
    static const QByteArray kNull = QByteArrayLiteral("null");
    std::vector<Entry> entries;
    qint64 size = 1; // "["
    for (const cJSON *op = request->child; op; op = op->next) {
        const cJSON *kind = cJSON_GetObjectItemCaseSensitive(op, "op");
        const cJSON *path = cJSON_GetObjectItemCaseSensitive(op, "path");
        if (!cJSON_IsString(kind) || std::strcmp(kind->valuestring, "get") != 0 || !cJSON_IsString(path))
            return false;
        const cJSON *node = cJSONUtils_GetPointerCaseSensitive(mRoot, path->valuestring);
        const QByteArray *value = node ? &printedForm(node) : &kNull;
        // An entry takes at most 20 bytes besides its value and its path, each path byte
        // at most 6 once escaped.
        const qint64 grown = size + 20 + qint64(std::strlen(path->valuestring)) * 6 + value->size();
        if (grown > limit) {
            // Refused before it is built: an error reply for the first path.
            CJsonHelpers::Ptr error(cJSON_CreateArray());
            cJSON *entry = cJSON_CreateObject();
            cJSON_AddItemToArray(error.get(), entry);
            cJSON_AddStringToObject(entry, "path", cJSONUtils_GetPointerCaseSensitive(request->child, "/path")->valuestring);
            cJSON_AddStringToObject(entry, "error",
                                    QStringLiteral("The reply would pass the frame limit of %1 bytes.").arg(limit).toUtf8().constData());
            *answer = printed(error.get());
            paths->append(QString::fromUtf8(path->valuestring));
            return true;
        }
        CJsonHelpers::Ptr pathText(cJSON_CreateString(path->valuestring));
        entries.push_back({printed(pathText.get()), value});
        // {"path":P,"value":V} and the comma before every entry but the first
        size += (entries.size() > 1 ? 1 : 0) + 8 + entries.back().pathText.size() + 9 + value->size() + 1;
        paths->append(QString::fromUtf8(path->valuestring));
        if (!node)
            missing->append(QString::fromUtf8(path->valuestring));
    }
    size += 1; // "]"
    QByteArray out;
    if (size < qint64(std::numeric_limits<int>::max()))
        out.reserve(int(size));
    out += '[';
    for (const Entry &e : entries) {
        if (out.size() > 1)
            out += ',';
        out += "{\"path\":";
        out += e.pathText;
        out += ",\"value\":";
        out += *e.value;
        out += '}';
    }
    out += ']';
    *answer = out;
    return true;
}

namespace {

bool removesRoot(const cJSON *patch)
{
    for (const cJSON *op = patch->child; op; op = op->next) {
        const cJSON *kind = cJSON_GetObjectItem(op, "op");
        const cJSON *path = cJSON_GetObjectItem(op, "path");
        const cJSON *from = cJSON_GetObjectItem(op, "from");
        const bool onRoot = cJSON_IsString(path) && path->valuestring[0] == '\0';
        const bool fromRoot = cJSON_IsString(from) && from->valuestring[0] == '\0';
        const QByteArray name = cJSON_IsString(kind) ? QByteArray(kind->valuestring).toLower() : QByteArray();
        if ((onRoot && (name == "remove" || name == "replace" || name == "move")) || (fromRoot && name == "move"))
            return true;
    }
    return false;
}

} // namespace

QStringList BoardDocument::describePatch(const QByteArray &payload)
{
    QStringList out;
    CJsonHelpers::Ptr patch(cJSON_ParseWithLength(payload.constData(), size_t(payload.size())));
    if (!cJSON_IsArray(patch.get()))
        return out;
    for (const cJSON *op = patch->child; op; op = op->next) {
        const cJSON *kind = cJSON_GetObjectItem(op, "op");
        const cJSON *path = cJSON_GetObjectItem(op, "path");
        out.append(QStringLiteral("%1 %2").arg(cJSON_IsString(kind) ? QString::fromUtf8(kind->valuestring) : QStringLiteral("?"),
                                               cJSON_IsString(path) ? QString::fromUtf8(path->valuestring) : QStringLiteral("?")));
    }
    return out;
}

bool BoardDocument::applyPatch(const QByteArray &payload, QString *error)
{
    CJsonHelpers::Ptr patch(cJSON_ParseWithLength(payload.constData(), size_t(payload.size())));
    if (!cJSON_IsArray(patch.get())) {
        *error = QStringLiteral("not a JSON Patch array");
        return false;
    }
    if (removesRoot(patch.get())) {
        *error = QStringLiteral("a patch may not remove, replace or move the whole document");
        return false;
    }
    // All or nothing: the patch goes to a copy, which replaces the document only when
    // every operation applied. The program makes its patches with the case-insensitive
    // generator and applies them to its own copy the same way, so the board does as well.
    CJsonHelpers::Ptr trial(cJSON_Duplicate(mRoot, true));
    const int code = cJSONUtils_ApplyPatches(trial.get(), patch.get());
    if (code != 0) {
        *error = QStringLiteral("patch failed, code=%1; nothing was changed").arg(code);
        return false;
    }
    cJSON_Delete(mRoot);
    mRoot = trial.release();
    mPrinted.clear();
    return true;
}

