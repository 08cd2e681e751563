#include "FileIdentity.h"

#include "HiddenFiles.h"
#include "NoReplaceRename.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace {

FileIdentity identityOf(const struct stat &info)
{
    FileIdentity id;
    if (!S_ISREG(info.st_mode))
        return id;
    id.valid = true;
    id.device = quint64(info.st_dev);
    id.inode = quint64(info.st_ino);
    id.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000LL + qint64(info.st_mtim.tv_nsec);
    id.size = qint64(info.st_size);
    return id;
}

} // namespace

FileIdentity fileIdentity(const QString &path)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return FileIdentity();
    return identityOf(info);
}

FileIdentity fileIdentity(int descriptor)
{
    struct stat info;
    if (descriptor < 0 || ::fstat(descriptor, &info) != 0)
        return FileIdentity();
    return identityOf(info);
}

RemovalResult removeIfUnchanged(const QString &path, const FileIdentity &written, const RemovalSteps &steps)
{
    if (!written.valid || fileIdentity(path) != written)
        return RemovalResult::Kept;
    if (steps.beforeMove)
        steps.beforeMove();
    // Out of the way under a name only this call uses; renameNoReplace never replaces
    // whatever is at that name.
    QString aside;
    NoReplaceResult moved = NoReplaceResult::Taken;
    const QString folder = QFileInfo(path).absolutePath();
    for (int attempt = 0; attempt < 8 && moved == NoReplaceResult::Taken; ++attempt) {
        aside = shortHiddenName(folder, QStringLiteral(".leaving"));
        moved = renameNoReplace(path, aside);
    }
    if (moved != NoReplaceResult::Done)
        return fileIdentity(path) == written ? RemovalResult::Failed : RemovalResult::Kept;
    if (steps.afterMove)
        steps.afterMove();
    if (fileIdentity(aside) == written)
        return ::unlink(QFile::encodeName(aside).constData()) == 0 ? RemovalResult::Removed : RemovalResult::Failed;
    // Another writer's file: back to its name, unless a newer one is there by now.
    if (renameNoReplace(aside, path) == NoReplaceResult::Taken)
        ::unlink(QFile::encodeName(aside).constData());
    return RemovalResult::Kept;
}
