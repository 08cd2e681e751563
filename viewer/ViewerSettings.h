#pragma once

#include <QString>

class QSettings;

// State every viewer window of the process shares: the settings file, the layout last
// used for a headerless file, the system flags, the current directory, the last file
// and the current page. GUI thread only.
class ViewerSettings
{
public:
    // The layout of headerless files ("format" group).
    struct Format
    {
        int width = 1280;
        int height = 800;
        int isPacked = 0;
        int bpp = 10;
        int edian = 0;
        int bayer_fmt = 0;
        int align = 0;
        int offset = 0;
    };
    // The "system" group's flags.
    struct System
    {
        bool drawDebugRect = false;
        bool userSceneRect = false;
        bool enableLogOutputView = false;
    };

    static Format &format();
    static System &system();
    static QString &currentDirectory();
    static QString &lastFile();
    static int &currentPage();
    static bool &fileSystemDockVisible();
    static bool &fileInfoDockVisible();

    // "config/image_viewer.ini" under the program's directory, unless a test pointed it elsewhere.
    static QString settingsPath();
    // Tests point the settings file into a folder of their own; an empty path restores the real one.
    static void setSettingsPath(const QString &path);
    // A new settings object on the file (each new window makes one), replacing the previous.
    static QSettings *recreate();
    static QSettings *settings();

    static void read();
    static void write(const QByteArray &geometry);
};
