#include "PropertyConfigurator.h"

#include "LoggerRepository.h"

#include <cstdio>

namespace Log4Qt {

bool PropertyConfigurator::configure(const QString &configFileName)
{
    // Read with stdio: Qt's file classes may report through the message handler,
    // which may itself be forwarding to these loggers.
    const QByteArray path = configFileName.toLocal8Bit();
    if (path.isEmpty())
        return false;
    std::FILE *f = std::fopen(path.constData(), "rb");
    if (!f)
        return false;
    QByteArray text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        text.append(buffer, int(n));
        if (text.size() > 4 * 1024 * 1024)
            break; // not a properties file
    }
    const bool readOk = !std::ferror(f);
    std::fclose(f);
    if (!readOk)
        return false;
    return configureFromText(text);
}

bool PropertyConfigurator::configureFromText(const QByteArray &properties)
{
    return LoggerRepository::instance().configure(properties);
}

void PropertyConfigurator::resetConfiguration()
{
    LoggerRepository::instance().reset();
}

} // namespace Log4Qt
