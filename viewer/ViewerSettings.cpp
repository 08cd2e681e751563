/*
 * Keeps process-wide settings state in file-scope variables behind static accessors that return
 * references, so any caller can read or change the values in place. One QSettings object on the
 * INI file is created lazily or by recreate, and dropped when the path changes. read loads the
 * "format" and "system" groups into the structs, falling back to the same defaults as the struct
 * initialisers. write stores them, along with the window geometry, and syncs the file.
 */
#include "ViewerSettings.h"

#include <QCoreApplication>
#include <QSettings>

#include <memory>

namespace {

// Shared by every window: one window's change is what the next one reads.
ViewerSettings::Format gFormat;
ViewerSettings::System gSystem;
QString gCurrentDirectory;
QString gLastFile;
int gCurrentPage = -1;
bool gFileSystemDockVisible = true;
bool gFileInfoDockVisible = true;
QString gPathOverride;
std::unique_ptr<QSettings> gSettings;

} // namespace

ViewerSettings::Format &ViewerSettings::format() { return gFormat; }
ViewerSettings::System &ViewerSettings::system() { return gSystem; }
QString &ViewerSettings::currentDirectory() { return gCurrentDirectory; }
QString &ViewerSettings::lastFile() { return gLastFile; }
int &ViewerSettings::currentPage() { return gCurrentPage; }
bool &ViewerSettings::fileSystemDockVisible() { return gFileSystemDockVisible; }
bool &ViewerSettings::fileInfoDockVisible() { return gFileInfoDockVisible; }

QString ViewerSettings::settingsPath()
{
    // A non-empty override wins over the path under the program directory.
    if (!gPathOverride.isEmpty())
        return gPathOverride;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/config/image_viewer.ini");
}

void ViewerSettings::setSettingsPath(const QString &path)
{
    gPathOverride = path;
    // The open object still points at the old file, so dropping it makes the next settings() call
    // open the new path.
    gSettings.reset();
}

QSettings *ViewerSettings::recreate()
{
    // Replaces, and so destroys, any object made before; pointers returned earlier are no longer
    // valid.
    gSettings = std::make_unique<QSettings>(settingsPath(), QSettings::IniFormat);
    return gSettings.get();
}

QSettings *ViewerSettings::settings()
{
    // Created on first use.
    return gSettings ? gSettings.get() : recreate();
}

void ViewerSettings::read()
{
    QSettings *s = settings();
    s->beginGroup(QStringLiteral("format"));
    // Missing keys fall back to the struct defaults (1280 by 800, 10 bpp, the rest zero), so a
    // fresh file reads as a default Format.
    gFormat.align = s->value(QStringLiteral("align"), 0).toInt();
    gFormat.width = s->value(QStringLiteral("width"), 1280).toInt();
    gFormat.height = s->value(QStringLiteral("height"), 800).toInt();
    gFormat.bpp = s->value(QStringLiteral("bpp"), 10).toInt();
    gFormat.edian = s->value(QStringLiteral("edian"), 0).toInt();
    gFormat.isPacked = s->value(QStringLiteral("isPacked"), 0).toInt();
    gFormat.offset = s->value(QStringLiteral("offset"), 0).toInt();
    gFormat.bayer_fmt = s->value(QStringLiteral("bayer_fmt"), 0).toInt();
    s->endGroup();
    s->beginGroup(QStringLiteral("system"));
    gSystem.drawDebugRect = s->value(QStringLiteral("drawDebugRect"), false).toBool();
    gSystem.userSceneRect = s->value(QStringLiteral("userSceneRect"), false).toBool();
    gSystem.enableLogOutputView = s->value(QStringLiteral("enableLogOutputView"), false).toBool();
    s->endGroup();
}

void ViewerSettings::write(const QByteArray &geometry)
{
    QSettings *s = settings();
    s->beginGroup(QStringLiteral("system"));
    s->setValue(QStringLiteral("geometry"), geometry);
    // Stores a fixed text under the key "MainWindow"; read() never loads the geometry or this key.
    s->setValue(QStringLiteral("MainWindow"), QStringLiteral("MainWindow"));
    s->setValue(QStringLiteral("drawDebugRect"), gSystem.drawDebugRect);
    s->setValue(QStringLiteral("userSceneRect"), gSystem.userSceneRect);
    s->setValue(QStringLiteral("enableLogOutputView"), gSystem.enableLogOutputView);
    s->endGroup();
    s->beginGroup(QStringLiteral("format"));
    s->setValue(QStringLiteral("align"), gFormat.align);
    s->setValue(QStringLiteral("width"), gFormat.width);
    s->setValue(QStringLiteral("height"), gFormat.height);
    s->setValue(QStringLiteral("bpp"), gFormat.bpp);
    s->setValue(QStringLiteral("edian"), gFormat.edian);
    s->setValue(QStringLiteral("isPacked"), gFormat.isPacked);
    s->setValue(QStringLiteral("offset"), gFormat.offset);
    s->setValue(QStringLiteral("bayer_fmt"), gFormat.bayer_fmt);
    s->endGroup();
    // Flushes to the file now instead of when the object goes away.
    s->sync();
}
