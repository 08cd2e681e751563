#pragma once

#include "IQElement.h"
#include "IQGroup.h"
#include "IQGroupArray.h"
#include "IQPathMap.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>
#include <type_traits>

struct cJSON;
struct AwbV21CalibPara;
struct AwbLightSource;
struct LscTableRecord;
struct LscIlluminantRecord;
struct CcmIlluminantRecord;
struct CcmMatrixRecord;
struct BayerNrIqRecord;
struct YnrIqRecord;
struct LdchCalibRecord;
struct SimBlcRecord;
struct SimDpccRecord;
struct SimLscRecord;
struct SimDebayerRecord;
struct SimCcmRecord;
struct SimGammaRecord;
struct SimGicRecord;
struct SimModuleEntry;

// One entry of the module tree: a module (or sub-group) alias and its sub-groups.
struct ModuleTreeItem
{
    QString text;
    QList<ModuleTreeItem> children;
};

// The parameter document: the working document built from a UI description, the IQ
// file loaded into it, the tree of parameter objects and the maps that find them.
//
// Threads: every member takes the model's lock (mutex()), so pool tasks may read while
// the GUI thread edits. A caller that walks objects or entities across several calls
// holds the lock itself (IQLocker lock(&model->pathMap)).
class IQModel
{
public:
    IQModel();
    ~IQModel();
    IQModel(const IQModel &) = delete;
    IQModel &operator=(const IQModel &) = delete;

    // Forgets everything: documents, objects, maps. The model is empty again.
    void clear();

    IQObject *getObject(const QString &fullPath) const;
    IQGroup *getGroup(const QString &fullPath) const;
    IQElement *getElement(const QString &fullPath) const;
    IQGroupArray *getGroupArray(const QString &fullPath) const;
    static cJSON *findNode(const QString &pointer, cJSON *root);
    IQGroup *getTopGroup(const QString &name) const;
    static int arrayIndexOf(const QString &text);

    // Creates and registers one object; false (with a diagnostic line) when its place
    // in the tree cannot be found.
    bool addObject(const QString &fullPath, const JsonAttr &attr, cJSON *root);
    // Registers an object that is not a child of the root group (the system parts).
    IQGroup *addPartGroup(const QString &fullPath, const JsonAttr &attr, cJSON *root);

    // The module tree: visible modules of the root group and their visible sub-groups;
    // fills aliasMap on the way.
    QList<ModuleTreeItem> fillModuleTree();
    QList<ModuleTreeItem> fillModuleTreeFrom(IQGroup *top);

    // Collects the displayable members of a group tree into one group.
    bool flattenGroupChildren(IQGroup *from, IQGroup *into);

    // The patch that brings from to to, its paths under path; makeAutoWritePatch also
    // queues it to be dumped to "AutoWrite.json". The automatic write builds it with
    // autoWritePatch and queues the dump with dumpAutoWritePatch once it has been sent.
    cJSON *makeAutoWritePatch(const QString &path, cJSON *from, cJSON *to);
    cJSON *autoWritePatch(const QString &path, cJSON *from, cJSON *to);
    static void dumpAutoWritePatch(const cJSON *patch);
    cJSON *syncCopy(const QString &path, cJSON *copy);
    cJSON *syncCopyFrom(const QString &path, cJSON *sourceRoot, cJSON *targetRoot);

    // Writes the loaded IQ file with the model's values to file; false, with
    // lastError(), when nothing was written. written, when given, gets the bytes written.
    bool saveIQFile(const QString &file, QByteArray *written = nullptr);

    // Typed path readers and writers. The buffer type says the buffer's width; a value
    // is cut to the smaller of the buffer's and the element's width.
    bool ReadBoolValueFromJsonIQ(const QString &path, bool &out);
    bool ReadFloatValueFromJsonIQ(const QString &path, float &out);
    template <class T> bool ReadUIntValueFromJsonIQ(const QString &path, T &out);
    bool ReadStringValueFromJsonIQ(const QString &path, char *out, int outSize);
    template <int N> bool ReadStringValueFromJsonIQ(const QString &path, char (&out)[N])
    {
        return ReadStringValueFromJsonIQ(path, out, N);
    }
    bool ReadStringValueFromJsonIQ(const QString &path, QString &out);
    int ReadFloatArrayFromJsonIQ(const QString &path, float *out, int count);
    template <class T> int ReadIntArrayFromJsonIQ(const QString &path, T *out, int count);
    template <class T> int ReadUIntArrayFromJsonIQ(const QString &path, T *out, int count);
    bool ReadStringListFromJsonIQ(const QString &path, QStringList &out, int count);

    bool WriteBoolValueToJsonIQ(const QString &path, bool value);
    bool WriteFloatValueToJsonIQ(const QString &path, float value);
    template <class T> bool WriteUIntValueToJsonIQ(const QString &path, T value);
    bool WriteStringValueToJsonIQ(const QString &path, const QString &value);
    bool WriteFloatArrayToJsonIQ(const QString &path, const float *in, int count);
    bool WriteDoubleArrayToJsonIQ(const QString &path, const double *in, int count);
    template <class T> bool WriteIntArrayToJsonIQ(const QString &path, const T *in, int count);
    template <class T> bool WriteUIntArrayToJsonIQ(const QString &path, const T *in, int count);
    bool WriteStringListToJsonIQ(const QString &path, const QStringList &list, int count);

    // Calibration mappings between scene members and the records of CalibRecords.h
    // (IQModelAwb.cpp, IQModelLsc.cpp, IQModelCcmNoise.cpp, IQModelSim.cpp). Readers cut
    // what does not fit a record and add a line to *notes for each cut. Writers give
    // false when they had nothing to write, leaving the document as it was, or when a
    // member could not be written.
    void ReadAwbFromJsonIQ(AwbV21CalibPara *block, int width, int height, QStringList *notes = nullptr);
    // Every light source of the AWB block's list, however many the file holds (the block
    // holds the first seven), each read as ReadAwbFromJsonIQ reads those; *names, when
    // given, gets their whole names as the file holds them (the records' fields may cut them).
    QVector<AwbLightSource> ReadAwbLightSourcesFromJsonIQ(QStringList *names = nullptr);
    bool WriteAwbToJsonIQ(const AwbV21CalibPara *block);

    void ReadLscTableFromJsonIQ(const QString &entryPath, LscTableRecord *out, QStringList *notes = nullptr);
    void ReadLscResolutionFromJsonIQ(const QString &entryPath, LscTableRecord *out);
    void ReadLscIlluminantFromJsonIQ(const QString &entryPath, LscIlluminantRecord *out, QStringList *notes = nullptr);
    bool WriteLscTablesToJsonIQ(const QVector<LscTableRecord> &records);
    bool WriteLscIlluminantsToJsonIQ(const QVector<LscIlluminantRecord> &records);
    bool WriteLscResolutionsToJsonIQ(const QString &resolutionPath, int width, int height);

    void ReadCcmIlluminantFromJsonIQ(const QString &entryPath, CcmIlluminantRecord *out, QStringList *notes = nullptr);
    void ReadCcmMatrixFromJsonIQ(const QString &entryPath, CcmMatrixRecord *out, QStringList *notes = nullptr);
    bool WriteCcmIlluminantsToJsonIQ(const QVector<CcmIlluminantRecord> &records);
    bool WriteCcmMatricesToJsonIQ(const QVector<CcmMatrixRecord> &records);
    bool WriteBayerNrToJsonIQ(const BayerNrIqRecord *record, const QString &sensorMode);
    // rows: bit j set writes the record's row j; the other rows keep what the document holds.
    bool WriteYnrToJsonIQ(const YnrIqRecord *record, const QString &sensorMode, quint32 rows = ~0u);
    bool WriteLdchToJsonIQ(const LdchCalibRecord *record);

    void ReadBlcFromJsonIQ(SimBlcRecord *out, QStringList *notes = nullptr);
    void ReadDpccFromJsonIQ(SimDpccRecord *out, QStringList *notes = nullptr);
    void ReadLscFromJsonIQ(SimLscRecord *out, QStringList *notes = nullptr);
    void ReadDebayerFromJsonIQ(SimDebayerRecord *out, QStringList *notes = nullptr);
    int ReadCcmFromJsonIQ(SimCcmRecord *out, QStringList *notes = nullptr);
    void ReadGammaFromJsonIQ(SimGammaRecord *out, QStringList *notes = nullptr);
    void ReadGicFromJsonIQ(SimGicRecord *out, QStringList *notes = nullptr);

    // Writes the simulator's configuration dir/fileName (and the lens-shading files in
    // dir/lsc2_param_table) from this document, for a raw of width x height, with the
    // given 26-row module list. setIndex, sensorMode and the last flag change nothing in
    // the text. False, with nothing replaced, when the path is longer than 511
    // characters, the folder cannot be made or the file cannot be written; what was cut
    // or skipped goes to *notes. (SimulatorConfigWriter.cpp)
    bool writeSimulatorConfig(const char *dir, const char *fileName, const SimModuleEntry *modules, int width,
                              int height, int setIndex, int sensorMode, bool unused, QStringList *notes = nullptr);
    // The same configuration in memory, nothing written to disk: *files gets the text of
    // each file by its path relative to the folder ("config.dat",
    // "lsc2_param_table/ref_lsc2_gain.dat", ...), the bytes writeSimulatorConfig writes.
    bool renderSimulatorConfig(const SimModuleEntry *modules, int width, int height, QMap<QString, QByteArray> *files,
                               QStringList *notes = nullptr);

    std::recursive_mutex &mutex() const { return pathMap.mutex(); }
    QString lastError() const;
    void setLastError(const QString &message);

    int flattenDepth = 0;
    QMap<QString, QString> aliasMap;
    cJSON *document = nullptr;
    cJSON *loadedIQ = nullptr;
    QString scenePath;
    IQGroup *rootGroup = nullptr;
    cJSON *uapiNode = nullptr;
    mutable IQPathMap pathMap;
    bool iqLoaded = false;

    // Attribute members detached from the document while it was built.
    QList<cJSON *> attrItems;
    // The working document right after the UI description was built: a new IQ file
    // starts from its values, and with the loaded IQ file it tells a save what changed.
    cJSON *pristineDocument = nullptr;

private:
    // Brings target (under targetRoot) up to source and returns the patch that did it.
    cJSON *applySync(const QString &path, cJSON *target, cJSON *source, cJSON *targetRoot);
    // Common steps of the array readers and writers: the element, or null with the
    // failure logged; n is the number of values to move.
    IQElement *arrayElement(const QString &path, int count, qint64 *n, bool calibSize = false);
    IQElement *scalarElement(const QString &path);
    bool typeIs(IQElement *e, std::initializer_list<const char *> types, const char *member);
    static int widthOf(const QString &type);

    QString mLastError;
};

// ---- typed members --------------------------------------------------------------

template <class T> bool IQModel::ReadUIntValueFromJsonIQ(const QString &path, T &out)
{
    static_assert(std::is_integral<T>::value && std::is_unsigned<T>::value && sizeof(T) <= 4, "unsigned buffer");
    IQLocker lock(&pathMap);
    IQElement *e = scalarElement(path);
    if (!e || !typeIs(e, {"u8", "u16", "u32"}, "ReadUIntValueFromJsonIQ"))
        return false;
    const int width = qMin<int>(widthOf(e->attr.type()), int(sizeof(T)));
    const uint64_t mask = (uint64_t(1) << (8 * width)) - 1;
    out = T(e->uintValue() & mask);
    return true;
}

template <class T> bool IQModel::WriteUIntValueToJsonIQ(const QString &path, T value)
{
    static_assert(std::is_integral<T>::value && std::is_unsigned<T>::value && sizeof(T) <= 4, "unsigned buffer");
    IQLocker lock(&pathMap);
    IQElement *e = scalarElement(path);
    if (!e || !typeIs(e, {"u8", "u16", "u32"}, "WriteUIntValueToJsonIQ"))
        return false;
    const int width = qMin<int>(widthOf(e->attr.type()), int(sizeof(T)));
    const uint64_t mask = (uint64_t(1) << (8 * width)) - 1;
    e->setUIntValue(static_cast<unsigned int>(uint64_t(value) & mask));
    return true;
}

template <class T> int IQModel::ReadIntArrayFromJsonIQ(const QString &path, T *out, int count)
{
    static_assert(std::is_integral<T>::value && std::is_signed<T>::value && sizeof(T) <= 4, "signed buffer");
    IQLocker lock(&pathMap);
    qint64 n = 0;
    IQElement *e = arrayElement(path, count, &n);
    if (!e)
        return -1;
    if (n > 0 && !typeIs(e, {"s8", "s16", "s32"}, "ReadIntArrayFromJsonIQ"))
        return -1;
    const std::vector<int> cache = e->intArray();
    n = qMin<qint64>(n, qint64(cache.size()));
    const int width = qMin<int>(widthOf(e->attr.type()), int(sizeof(T)));
    for (qint64 i = 0; i < n; ++i) {
        const uint32_t bits = uint32_t(cache[size_t(i)]);
        const uint32_t low = width >= 4 ? bits : (bits & ((1u << (8 * width)) - 1));
        // Sign-extend from the smaller width into the buffer type.
        const int shift = 32 - 8 * width;
        out[i] = T(int32_t(low << shift) >> shift);
    }
    return int(n);
}

template <class T> int IQModel::ReadUIntArrayFromJsonIQ(const QString &path, T *out, int count)
{
    static_assert(std::is_integral<T>::value && std::is_unsigned<T>::value && sizeof(T) <= 4, "unsigned buffer");
    IQLocker lock(&pathMap);
    qint64 n = 0;
    IQElement *e = arrayElement(path, count, &n);
    if (!e)
        return -1;
    if (n > 0 && !typeIs(e, {"u8", "u16", "u32"}, "ReadUIntArrayFromJsonIQ"))
        return -1;
    const std::vector<unsigned int> cache = e->uintArray();
    n = qMin<qint64>(n, qint64(cache.size()));
    const int width = qMin<int>(widthOf(e->attr.type()), int(sizeof(T)));
    const uint64_t mask = (uint64_t(1) << (8 * width)) - 1;
    for (qint64 i = 0; i < n; ++i)
        out[i] = T(cache[size_t(i)] & mask);
    return int(n);
}

template <class T> bool IQModel::WriteIntArrayToJsonIQ(const QString &path, const T *in, int count)
{
    static_assert(std::is_integral<T>::value && sizeof(T) <= 4, "integer buffer");
    IQLocker lock(&pathMap);
    qint64 n = 0;
    IQElement *e = arrayElement(path, count, &n);
    if (!e)
        return false;
    if (n > 0 && !typeIs(e, {"s8", "s16", "s32"}, "WriteIntArrayToJsonIQ"))
        return false;
    const int width = qMin<int>(widthOf(e->attr.type()), int(sizeof(T)));
    const int shift = 32 - 8 * width;
    std::vector<int> values(static_cast<size_t>(n));
    for (qint64 i = 0; i < n; ++i)
        values[size_t(i)] = int32_t(uint32_t(in[i]) << shift) >> shift;
    e->setIntArray(values);
    return true;
}

template <class T> bool IQModel::WriteUIntArrayToJsonIQ(const QString &path, const T *in, int count)
{
    static_assert(std::is_integral<T>::value && sizeof(T) <= 4, "integer buffer");
    IQLocker lock(&pathMap);
    qint64 n = 0;
    IQElement *e = arrayElement(path, count, &n);
    if (!e)
        return false;
    if (n > 0 && !typeIs(e, {"u8", "u16", "u32"}, "WriteUIntArrayToJsonIQ"))
        return false;
    const int width = qMin<int>(widthOf(e->attr.type()), int(sizeof(T)));
    const uint64_t mask = (uint64_t(1) << (8 * width)) - 1;
    std::vector<unsigned int> values(static_cast<size_t>(n));
    for (qint64 i = 0; i < n; ++i)
        values[size_t(i)] = static_cast<unsigned int>(uint64_t(std::make_unsigned_t<T>(in[i])) & mask);
    e->setUIntArray(values);
    return true;
}
