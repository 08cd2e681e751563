/*
 * Holds the text forms of the Bayer pattern and the bit depth, the ISO list and the folder
 * listing. Each parser maps empty text to a fixed value and keeps fallback only for text it does
 * not know.
 */
#include "CalibFrame.h"

#include "RegularFile.h"

namespace {
const char *const kPatterns[4] = {"BGGR", "GBRG", "GRBG", "RGGB"};
}

const QVector<int> &calibIsoList()
{
    // The list is built once, on first use. Its last entry is 50 << 12 = 204800.
    static const QVector<int> list = [] {
        QVector<int> l;
        for (int k = 0; k < 13; ++k)
            l.append(50 << k);
        return l;
    }();
    return list;
}

int isoIndexOf(int iso)
{
    return calibIsoList().indexOf(iso);
}

QString bayerPatternName(int pattern)
{
    return pattern >= 0 && pattern < 4 ? QLatin1String(kPatterns[pattern]) : QString();
}

int bayerPatternFromText(const QString &text, int fallback)
{
    // Empty text gives 0, not fallback.
    if (text.isEmpty())
        return 0;
    for (int i = 0; i < 4; ++i)
        if (text == QLatin1String(kPatterns[i]))
            return i;
    return fallback;
}

QString bitDepthText(int bitDepth)
{
    return QStringLiteral("%1 bit").arg(bitDepth);
}

int bitDepthFromText(const QString &text, int fallback)
{
    if (text.isEmpty())
        return 10;
    for (int depth : {8, 10, 12, 16})
        if (text == bitDepthText(depth))
            return depth;
    return fallback;
}

int intFromText(const QString &text, int emptyValue)
{
    if (text.isEmpty())
        return emptyValue;
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    // Text that is not an integer gives 0, not emptyValue.
    return ok ? v : 0;
}

bool listMatchingFiles(const QDir &folder, const QStringList &nameFilters, QStringList &paths, QStringList &names,
                       QVector<OtherEntry> *others)
{
    QDir dir(folder);
    dir.setNameFilters(nameFilters);
    // System is added only when others is given, so that pipes, sockets and devices are listed.
    // Hidden entries are left out in both cases.
    dir.setFilter((others ? QDir::AllEntries | QDir::System : QDir::Files) | QDir::NoDotAndDotDot);
    dir.setSorting(QDir::Name | QDir::IgnoreCase);
    bool listed = false;
    for (const QFileInfo &f : dir.entryInfoList()) {
        const QString other = others ? describeNonRegularFile(f.absoluteFilePath()) : QString();
        // A non-empty description marks an entry that is no regular file.
        if (!other.isEmpty()) {
            others->append({f.absoluteFilePath(), other});
            continue;
        }
        paths.append(f.absoluteFilePath());
        names.append(f.fileName());
        listed = true;
    }
    // Entries placed in others do not make the result true.
    return listed;
}
