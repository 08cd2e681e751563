#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <limits>
#include <unordered_map>

struct cJSON;

// The board's parameter document: the chosen scene's tuning object members at the
// root, and the system parts "/uapi/0", "/sys_static_cfg", "/sensor_calib" and
// "/module_calib" beside them, as the tool server on the board holds them.
class BoardDocument
{
public:
    BoardDocument() = default;
    ~BoardDocument();
    BoardDocument(const BoardDocument &) = delete;
    BoardDocument &operator=(const BoardDocument &) = delete;

    bool load(const QString &iqFile, const QString &scene, QString *error);

    // Answer to a get payload: [{"path":P,"value":V}, ...] for each get operation, with
    // null for a path that is not there (its path is added to missing). False when the
    // payload is no array of get operations.
    // An answer that would pass limit bytes is not built: the answer is then an error
    // entry [{"path":first path,"error":why}].
    bool answerGet(const QByteArray &payload, QByteArray *answer, QStringList *paths, QStringList *missing,
                   qint64 limit = std::numeric_limits<qint64>::max()) const;
    // Applies a JSON Patch, all or nothing; false with a reason when it is no array, does
    // not apply, or would remove or replace the whole document (nothing changes then).
    bool applyPatch(const QByteArray &payload, QString *error);
    // "op path" for each operation of a patch, for the log.
    static QStringList describePatch(const QByteArray &payload);

private:
    const QByteArray &printedForm(const cJSON *node) const;

    cJSON *mRoot = nullptr;
    mutable std::unordered_map<const cJSON *, QByteArray> mPrinted; // printed values; cleared on change
};
