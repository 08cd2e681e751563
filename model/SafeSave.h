#pragma once

#include <QByteArray>
#include <QString>

// Replacing a file so that a failure leaves the old one as it was.
namespace SafeSave {

// Writes bytes to path through a temporary file that replaces path only when every
// byte reached the disk. On failure nothing changes at path and error says why:
// "Can not open file: " or "Can not write file: ", the path and the system's reason in
// brackets.
bool write(const QString &path, const QByteArray &bytes, bool text, QString *error);

} // namespace SafeSave
