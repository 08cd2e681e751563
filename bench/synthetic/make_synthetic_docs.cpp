// make-synthetic-docs OUTDIR: writes the synthetic UI description (ui.json) and the
// IQ file that fits it (iq.json) into OUTDIR, with the default options.
#include "SyntheticDocuments.h"

#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

// Truncates any existing file, treats a short write as failure, and prints the byte count on
// success.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "make-synthetic-docs: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s: %lld bytes\n", qPrintable(path), static_cast<long long>(bytes.size()));
    return true;
}

} // namespace

// Exits with 2 on a wrong argument count and 1 when the directory cannot be created or a write
// fails; ui.json is written first, and its failure skips iq.json.
int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-synthetic-docs OUTDIR\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.exists() && !QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "make-synthetic-docs: cannot create %s\n", argv[1]);
        return 1;
    }
    const SyntheticDocuments::Options options;
    if (!writeFile(dir.filePath(QStringLiteral("ui.json")), SyntheticDocuments::uiDescription(options)))
        return 1;
    if (!writeFile(dir.filePath(QStringLiteral("iq.json")), SyntheticDocuments::iqFile(options)))
        return 1;
    return 0;
}
