#include "CalibMapping.h"

#include <QDebug>

namespace CalibMapping {

int entryCount(const IQModel &model, const QString &list)
{
    IQGroupArray *array = model.getGroupArray(list);
    return array ? array->entityCount() : 0;
}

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
    while (array->entityCount() > 1)
        array->removeEntity(1);
    for (int i = 1; i < count; ++i)
        array->appendEntityCopy(0);
    return array->entityCount() == qMax(count, 1);
}

bool readName(IQModel &model, const QString &path, char *field, int size, QStringList *notes)
{
    QString text;
    if (!model.ReadStringValueFromJsonIQ(path, text))
        return false;
    const QByteArray bytes = text.toLatin1();
    const int n = qMin(bytes.size(), size - 1);
    std::memcpy(field, bytes.constData(), size_t(n));
    field[n] = '\0';
    if (n < bytes.size() && notes)
        notes->append(QStringLiteral("%1: \"%2\" is cut to %3 characters").arg(path, text).arg(size - 1));
    return true;
}

} // namespace CalibMapping
