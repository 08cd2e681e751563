#include "SafeSave.h"

#include "FileIdentity.h"

#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace SafeSave {

namespace {

// Why the file could not be opened. Every write makes a new file beside the old one, so a
// folder that lets the user change the file but not make files refuses it: the reason
// then names the folder, which the system's word alone ("Permission denied") does not.
QString openFailure(const QString &path, const QString &systemReason)
{
    const QString folder = QFileInfo(path).absolutePath();
    const QByteArray local = QFile::encodeName(folder);
    // The effective user's rights, as the create itself met them.
    if (::faccessat(AT_FDCWD, local.constData(), W_OK | X_OK, AT_EACCESS) == 0)
        return systemReason;
    const int refusal = errno;
    if (refusal == ENOENT || refusal == ENOTDIR)
        return systemReason; // no such folder: the system's reason says so
    return QStringLiteral("Can not create a file in the folder %1: %2")
        .arg(folder, QString::fromLocal8Bit(std::strerror(refusal)));
}

} // namespace

bool write(const QString &path, const QByteArray &bytes, bool text, QString *error, WrittenFile *written)
{
    QSaveFile out(path);
    QIODevice::OpenMode mode = QIODevice::WriteOnly;
    if (text)
        mode |= QIODevice::Text;
    if (!out.open(mode)) {
        *error = QStringLiteral("Can not open file: %1 (%2)").arg(path, openFailure(path, out.errorString()));
        return false;
    }
    // A buffered write that fails (a full disk) is only seen when the buffer goes out;
    // commit() alone would report success and put a short file in place of the old one.
    errno = 0;
    const bool complete = out.write(bytes) == bytes.size() && out.flush() && out.error() == QFileDevice::NoError;
    if (!complete) {
        // A large write goes past the buffer, and its failure leaves the device without a
        // reason: the system's is still in errno.
        const int systemError = errno;
        const QString reason = out.error() == QFileDevice::NoError && systemError != 0
                                   ? QString::fromLocal8Bit(std::strerror(systemError))
                                   : out.errorString();
        *error = QStringLiteral("Can not write file: %1 (%2)").arg(path, reason);
        out.cancelWriting();
        return false;
    }
    // Every byte is out: what the file is now, it stays until someone else changes it.
    const FileIdentity identity = fileIdentity(int(out.handle()));
    if (!out.commit()) {
        *error = QStringLiteral("Can not write file: %1 (%2)").arg(path, out.errorString());
        return false;
    }
    if (written) {
        written->identity = identity;
        written->digest = contentDigest(bytes);
    }
    return true;
}

} // namespace SafeSave
