/*
 * Builds a PictureFile by passing the path straight to its RegularFile member.
 */
#include "PictureFile.h"

PictureFile::PictureFile(const QString &path) : mFile(path)
{
}
