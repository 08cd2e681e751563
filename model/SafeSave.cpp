#include "SafeSave.h"

#include "FileIdentity.h"

#include <QSaveFile>

#include <cerrno>
#include <cstring>

namespace SafeSave {

bool write(const QString &path, const QByteArray &bytes, bool text, QString *error, WrittenFile *written)
{
    QSaveFile out(path);
    QIODevice::OpenMode mode = QIODevice::WriteOnly;
    if (text)
        mode |= QIODevice::Text;
    if (!out.open(mode)) {
        *error = QStringLiteral("Can not open file: %1 (%2)").arg(path, out.errorString());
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
