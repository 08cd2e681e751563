#pragma once

#include <QList>
#include <QMap>
#include <QString>

// One enumerator of the "@enum" table.
struct EnumItem
{
    QString name;
    int value = 0;
};

// Enumeration type name -> its enumerators in document order.
using EnumTable = QMap<QString, QList<EnumItem>>;
