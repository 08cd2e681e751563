#pragma once

#include <QString>

// The hidden folder of a result folder in which the luma page hands a raw to the
// simulator under another name: ".yuv-" and six letters, holding the marker file kMarker
// (text kMarkerText), which the run holds locked (flock) while the folder lives. The
// folder goes with everything in it when this object goes. A run that was killed leaves
// its folder behind with the marker unlocked: removeLeft recognises it by that.
class HandOverFolder
{
public:
    static constexpr const char *kMarker = ".luma-hand-over";
    static constexpr const char *kMarkerText = "a raw handed to the ISP simulator; removed when its run ends\n";

    explicit HandOverFolder(const QString &resultFolder);
    ~HandOverFolder();
    HandOverFolder(const HandOverFolder &) = delete;
    HandOverFolder &operator=(const HandOverFolder &) = delete;

    // False when the folder or its locked marker could not be made (nothing is left then).
    bool isValid() const { return !mPath.isEmpty(); }
    QString path() const { return mPath; }
    // name inside the folder; empty when the folder is not valid.
    QString filePath(const QString &name) const;

    // Removes from resultFolder the hand-over folders that killed runs left: a folder
    // (not a link) named as a HandOverFolder, holding a marker file (not a link) of
    // exactly the marker text, that no live run holds locked. Anything else, a live run's
    // folder included, stays. Returns the number removed.
    static int removeLeft(const QString &resultFolder);

private:
    QString mPath;
    int mMarker = -1; // the marker, open and locked while the folder lives
};
