/*
 * Creates hidden files beside a file and moves a file onto a name, even across file systems.
 * openNewHiddenFile draws names from shortHiddenName until an exclusive create succeeds.
 * moveReplacing renames where it can; otherwise it copies into such a hidden part file and renames
 * that onto the target only once it is whole.
 */
#include "HiddenFiles.h"

#include "NoReplaceRename.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>

namespace {

// Piece size of 1 MiB, so a large file is never held whole in memory.
constexpr qint64 kCopyChunkBytes = 1 << 20;

bool renameReplacing(const QString &from, const QString &to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace

QString shortHiddenName(const QString &folder, const QString &suffix)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString name = folder + QStringLiteral("/.");
    for (int i = 0; i < 8; ++i)
        name += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters) - 1)]);
    return name + suffix;
}

bool openNewHiddenFile(QFile &file, const QString &folder, const QString &suffix)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        file.setFileName(shortHiddenName(folder, suffix));
        // NewOnly fails when anything is at the name, so a file someone else made is never opened
        // or truncated.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return true;
        // A failure with nothing at the name is no clash, so another name would fail the same way.
        if (!pathOccupied(file.fileName()))
            return false; // the folder takes no new files
    }
    return false;
}

bool moveReplacing(const QString &from, const QString &to)
{
    if (renameReplacing(from, to))
        return true;
    // Only a move across file systems is copied; any other rename failure is final.
    if (errno != EXDEV)
        return false;
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QFile part;
    if (!openNewHiddenFile(part, QFileInfo(to).absolutePath(), QStringLiteral(".part")))
        return false;
    bool copied = true;
    while (copied && !in.atEnd()) {
        const QByteArray chunk = in.read(kCopyChunkBytes);
        copied = !chunk.isEmpty() && part.write(chunk) == chunk.size();
    }
    // The buffered tail goes out in close(), whose failure only shows in error().
    part.close();
    copied = copied && in.error() == QFileDevice::NoError && part.error() == QFileDevice::NoError;
    if (!copied || !renameReplacing(part.fileName(), to)) {
        QFile::remove(part.fileName());
        return false;
    }
    in.close();
    QFile::remove(from);
    return true;
}
