#include "SafeSave.h"

#include <QSaveFile>

namespace SafeSave {

bool write(const QString &path, const QByteArray &bytes, bool text, QString *error)
{
    QSaveFile out(path);
    QIODevice::OpenMode mode = QIODevice::WriteOnly;
    if (text)
        mode |= QIODevice::Text;
    if (!out.open(mode)) {
        *error = QStringLiteral("Can not open file: ") + path;
        return false;
    }
    // A buffered write that fails (a full disk) is only seen when the buffer goes out;
    // commit() alone would report success and put a short file in place of the old one.
    const bool written = out.write(bytes) == bytes.size() && out.flush() && out.error() == QFileDevice::NoError;
    if (!written) {
        *error = QStringLiteral("Can not write file: %1 (%2)").arg(path, out.errorString());
        out.cancelWriting();
        return false;
    }
    if (!out.commit()) {
        *error = QStringLiteral("Can not write file: %1 (%2)").arg(path, out.errorString());
        return false;
    }
    return true;
}

} // namespace SafeSave
