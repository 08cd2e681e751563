#pragma once

#include <QByteArray>
#include <QString>

struct WrittenFile;

// Replacing a file so that a failure leaves the old one as it was.
namespace SafeSave {

// Writes bytes to path through a temporary file that replaces path only when every
// byte reached the disk. On failure nothing changes at path and error says why:
// "Can not open file: " or "Can not write file: ", the path and the system's reason in
// brackets. Every write is a new file (a new inode) put in place by a rename. written
// (when given) receives the identity of the file put in place, taken from the temporary
// file before the rename, so that it is this write's file even when another writer
// replaces it at once, and the SHA-256 of bytes (text mode writes them as they are here).
bool write(const QString &path, const QByteArray &bytes, bool text, QString *error, WrittenFile *written = nullptr);

} // namespace SafeSave
