// Our report converter: config.dat in, an XHTML page out. See ../README.md.
#include "ConfigDat.h"
#include "ReportConverter.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5 || args.at(3) != QLatin1String("-go")) {
        std::fprintf(stderr, "usage: html_parser_proj.exe <config.dat> <config.html> -go <level>\n");
        return 1;
    }
    ConfigDat config;
    QString error;
    if (!readConfigDat(args.at(1), &config, &error)) {
        std::fprintf(stderr, "html_parser_proj: %s\n", qPrintable(error));
        return 4;
    }
    const QByteArray html = configToXhtml(config, QFileInfo(args.at(1)).fileName());
    QSaveFile out(args.at(2));
    // The buffered tail goes out in flush(); commit() alone would not see it fail.
    const bool written = out.open(QIODevice::WriteOnly) && out.write(html) == html.size() && out.flush() &&
                         out.error() == QFileDevice::NoError;
    if (!written)
        out.cancelWriting();
    if (!written || !out.commit()) {
        std::fprintf(stderr, "html_parser_proj: cannot write %s\n", qPrintable(args.at(2)));
        return 5;
    }
    return 0;
}
