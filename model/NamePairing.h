#pragma once

// How a list of names is paired with the named entries a file holds: every Save that
// keeps, moves or adds entries of a named list pairs through this one function.

#include <QVector>

// For each name of `names`, in order, the index in `held` of the entry it takes, or -1
// where `held` has none left of that name. Entries pair by their whole name, never by
// place; each entry of `held` is taken at most once. A name held more than once pairs in
// order: its n-th use in `names` takes its n-th entry in `held`, and a use beyond the
// entries held gets -1. Both are lists of names that compare with each other
// (QStringList, QVector<QByteArray>, ...).
template <class Names, class Held> QVector<int> pairNames(const Names &names, const Held &held)
{
    QVector<bool> taken(int(held.size()), false);
    QVector<int> pairs;
    pairs.reserve(int(names.size()));
    for (const auto &name : names) {
        int found = -1;
        for (int j = 0; j < int(held.size()) && found < 0; ++j)
            if (!taken.at(j) && held.at(j) == name)
                found = j;
        if (found >= 0)
            taken[found] = true;
        pairs.append(found);
    }
    return pairs;
}
