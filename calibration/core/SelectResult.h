#pragma once

// The entries of the result-selection window: stored (XML) and new (Calibration) names,
// and which row of the other list carries the same name.

#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVector>

struct SelectResult
{
    QString name;
    bool selected = true;
    bool inBothLists = false;
};
Q_DECLARE_METATYPE(SelectResult)

struct SelectResultEntries
{
    QVector<SelectResult> xml;
    QVector<SelectResult> calib;
    QMap<int, int> xmlPartner;   // XML row -> Calibration row, -1 for none
    QMap<int, int> calibPartner; // Calibration row -> XML row, -1 for none
};

// Every name is an entry, ticked; a stored name that a new result carries too (exact
// comparison) starts unticked and both rows are marked as pairs (with equal stored names,
// the last one is the partner).
SelectResultEntries buildSelectResultEntries(const QStringList &xmlNames, const QStringList &calibNames);
