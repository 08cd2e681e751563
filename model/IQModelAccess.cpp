// The typed path readers and writers of the model.
#include "IQModel.h"

#include <QDebug>

#include <cstring>

// Byte width of a type: 1 for u8/s8, 2 for u16/s16, and 4 for anything else, including u32, s32,
// the float types and unknown names. The masks of the typed members are built from it.
int IQModel::widthOf(const QString &type)
{
    if (type == QLatin1String("u8") || type == QLatin1String("s8"))
        return 1;
    if (type == QLatin1String("u16") || type == QLatin1String("s16"))
        return 2;
    return 4;
}

// Matches the element's type exactly against the list; a miss logs the calling member and the
// type. e must not be null.
bool IQModel::typeIs(IQElement *e, std::initializer_list<const char *> types, const char *member)
{
    const QString type = e->attr.type();
    for (const char *t : types)
        if (type == QLatin1String(t))
            return true;
    qDebug().noquote() << QLatin1String(member) + QStringLiteral(" not support type: ") + type;
    return false;
}

IQElement *IQModel::scalarElement(const QString &path)
{
    IQObject *object = getObject(path);
    if (!object || !object->isElement()) {
        // A missing path that contains "_len" is refused without a log line.
        if (!path.contains(QLatin1String("_len")))
            qDebug().noquote() << "Can not find member: " + path;
        return nullptr;
    }
    return static_cast<IQElement *>(object);
}

IQElement *IQModel::arrayElement(const QString &path, int count, qint64 *n, bool calibSize)
{
    IQElement *e = scalarElement(path);
    if (!e)
        return nullptr;
    if (!e->attr.isArray()) {
        qDebug().noquote() << "This element is not a array: " + path;
        return nullptr;
    }
    // rows * cols is taken in qint64 so it cannot overflow, and a negative count counts as 0. A
    // mismatch is logged unless the element is dynamic and calibSize is off. The count moved is
    // the smaller size, or count itself with calibSize: declared 3x3 with count 16 gives 9, or 16
    // with calibSize.
    const qint64 declared = qint64(e->attr.rows) * qint64(e->attr.cols);
    const qint64 given = qMax(count, 0);
    if (declared != given && (calibSize || !e->attr.isDynamic())) {
        qDebug().noquote() << QStringLiteral("JsonIQ size (%1) != CalibData size (%2)").arg(declared).arg(count);
        qDebug().noquote() << (calibSize ? "Use the calib size" : "Use the smaller one");
    }
    *n = calibSize ? given : qMax<qint64>(0, qMin(declared, given));
    return e;
}

bool IQModel::ReadBoolValueFromJsonIQ(const QString &path, bool &out)
{
    IQLocker lock(&pathMap);
    IQElement *e = scalarElement(path);
    if (!e || !typeIs(e, {"bool"}, "ReadBoolValueFromJsonIQ"))
        return false;
    out = e->boolValue();
    return true;
}

bool IQModel::ReadFloatValueFromJsonIQ(const QString &path, float &out)
{
    IQLocker lock(&pathMap);
    IQElement *e = scalarElement(path);
    if (!e || !typeIs(e, {"f32", "f64"}, "ReadFloatValueFromJsonIQ"))
        return false;
    // f64 values are narrowed to float.
    out = float(e->doubleValue());
    return true;
}

bool IQModel::ReadStringValueFromJsonIQ(const QString &path, char *out, int outSize)
{
    IQLocker lock(&pathMap);
    IQElement *e = scalarElement(path);
    if (!e || !typeIs(e, {"string", "enum"}, "ReadStringValueFromJsonIQ"))
        return false;
    // A null buffer or a size of 0 or less fails, with nothing written.
    if (!out || outSize <= 0)
        return false;
    const QByteArray bytes = e->stringValue().toUtf8();
    // Cut at the field's size, never inside a UTF-8 sequence.
    int n = qMin(bytes.size(), outSize - 1);
    // For example, "aé" is 61 C3 A9. With outSize 3, n starts at 2; bytes[2] = A9 is a
    // continuation byte, so n drops to 1 and out gets "a".
    while (n > 0 && n < bytes.size() && (uchar(bytes[n]) & 0xC0) == 0x80)
        --n;
    std::memcpy(out, bytes.constData(), size_t(n));
    out[n] = '\0';
    return true;
}

bool IQModel::ReadStringValueFromJsonIQ(const QString &path, QString &out)
{
    IQLocker lock(&pathMap);
    IQElement *e = scalarElement(path);
    if (!e || !typeIs(e, {"string", "enum"}, "ReadStringValueFromJsonIQ"))
        return false;
    out = e->stringValue();
    return true;
}

int IQModel::ReadFloatArrayFromJsonIQ(const QString &path, float *out, int count)
{
    IQLocker lock(&pathMap);
    qint64 n = 0;
    IQElement *e = arrayElement(path, count, &n);
    if (!e)
        return -1;
    // The type is checked only when values are to move, so a count of 0 returns 0 even for a wrong
    // type.
    if (n > 0 && !typeIs(e, {"f32", "f64"}, "ReadFloatArrayFromJsonIQ"))
        return -1;
    const std::vector<double> cache = e->doubleArray();
    // n is cut again to the number of values the element holds, so the result may be below count;
    // out must hold at least n floats.
    n = qMin<qint64>(n, qint64(cache.size()));
    for (qint64 i = 0; i < n; ++i)
        out[i] = float(cache[size_t(i)]);
    return int(n);
}

bool IQModel::ReadStringListFromJsonIQ(const QString &path, QStringList &out, int count)
{
    IQLocker lock(&pathMap);
    qint64 n = 0;
    IQElement *e = arrayElement(path, count, &n);
    if (!e)
        return false;
    if (n > 0 && !typeIs(e, {"string"}, "ReadStringListFromJsonIQ"))
        return false;
    // Strings are appended to out, which is not cleared first, and a short list still returns
    // true.
    const QStringList cache = e->stringList();
    n = qMin<qint64>(n, cache.size());
    for (qint64 i = 0; i < n; ++i)
        out.append(cache.at(int(i)));
    return true;
}

bool IQModel::WriteBoolValueToJsonIQ(const QString &path, bool value)
{
    IQLocker lock(&pathMap);
    IQElement *e = scalarElement(path);
    if (!e || !typeIs(e, {"bool"}, "WriteBoolValueToJsonIQ"))
        return false;
    e->setBoolValue(value);
    return true;
}

bool IQModel::WriteFloatValueToJsonIQ(const QString &path, float value)
{
    IQLocker lock(&pathMap);
    IQElement *e = scalarElement(path);
    if (!e || !typeIs(e, {"f32", "f64"}, "WriteFloatValueToJsonIQ"))
        return false;
    e->setDoubleValue(double(value));
    return true;
}

bool IQModel::WriteStringValueToJsonIQ(const QString &path, const QString &value)
{
    IQLocker lock(&pathMap);
    IQElement *e = scalarElement(path);
    if (!e || !typeIs(e, {"string", "enum"}, "WriteStringValueToJsonIQ"))
        return false;
    e->setStringValue(value);
    return true;
}

bool IQModel::WriteFloatArrayToJsonIQ(const QString &path, const float *in, int count)
{
    IQLocker lock(&pathMap);
    qint64 n = 0;
    IQElement *e = arrayElement(path, count, &n);
    if (!e)
        return false;
    if (n > 0 && !typeIs(e, {"f32", "f64"}, "WriteFloatArrayToJsonIQ"))
        return false;
    // n never exceeds count, so at most count values are read from in; with n at 0 the element
    // gets an empty array without a type check.
    e->setDoubleArray(std::vector<double>(in, in + n));
    return true;
}

bool IQModel::WriteDoubleArrayToJsonIQ(const QString &path, const double *in, int count)
{
    IQLocker lock(&pathMap);
    qint64 n = 0;
    IQElement *e = arrayElement(path, count, &n);
    if (!e)
        return false;
    if (n > 0 && !typeIs(e, {"f32", "f64"}, "WriteDoubleArrayToJsonIQ"))
        return false;
    e->setDoubleArray(std::vector<double>(in, in + n));
    return true;
}

bool IQModel::WriteStringListToJsonIQ(const QString &path, const QStringList &list, int count)
{
    IQLocker lock(&pathMap);
    qint64 n = 0;
    // calibSize makes n the caller's count whatever the declared size, and the type is checked
    // even for a count of 0. With a list of 5, count 3 writes 3 strings and count 9 writes 5.
    IQElement *e = arrayElement(path, count, &n, true);
    if (!e)
        return false;
    if (!typeIs(e, {"string"}, "WriteStringListToJsonIQ"))
        return false;
    // Never more strings than the caller's list holds.
    n = qMin<qint64>(n, list.size());
    e->setStringList(list.mid(0, int(n)));
    return true;
}
