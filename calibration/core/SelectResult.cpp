/*
 * Lists each stored and new name as a ticked, unpaired row, then for each exact match unticks the
 * stored row, marks both rows as pairs and links them both ways.
 */
#include "SelectResult.h"

SelectResultEntries buildSelectResultEntries(const QStringList &xmlNames, const QStringList &calibNames)
{
    SelectResultEntries e;
    for (int i = 0; i < xmlNames.size(); ++i) {
        e.xml.append({xmlNames.at(i), true, false});
        e.xmlPartner.insert(i, -1);
    }
    for (int j = 0; j < calibNames.size(); ++j) {
        e.calib.append({calibNames.at(j), true, false});
        e.calibPartner.insert(j, -1);
        for (int i = 0; i < xmlNames.size(); ++i) {
            if (xmlNames.at(i) != calibNames.at(j))
                continue;
            // With repeated names a later match overwrites the earlier link, so each row's partner
            // is its last equal name in the other list.
            e.xml[i] = {xmlNames.at(i), false, true};
            e.calib[j].inBothLists = true;
            e.xmlPartner[i] = j;
            e.calibPartner[j] = i;
        }
    }
    return e;
}
