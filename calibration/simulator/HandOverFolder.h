#pragma once

#include <QString>

// The hidden folder of a result folder in which the luma page hands a raw to the
// simulator under another name: ".yuv-" and six letters, holding the marker file kMarker
// (text kMarkerText), which the run holds locked (flock) while the folder lives. The
// folder goes with everything in it when this object goes, from the inside out and its
// marker last: a folder that cannot be removed whole keeps its marker. A run that was
// killed leaves its folder behind with the marker unlocked: removeLeft recognises it by
// that. Where the file system refuses the lock, the folder serves all the same but has
// no marker: a killed run's folder of that kind is never taken for a left one.
class HandOverFolder
{
public:
    static constexpr const char *kMarker = ".luma-hand-over";
    static constexpr const char *kMarkerText = "a raw handed to the ISP simulator; removed when its run ends\n";

    explicit HandOverFolder(const QString &resultFolder);
    ~HandOverFolder();
    HandOverFolder(const HandOverFolder &) = delete;
    HandOverFolder &operator=(const HandOverFolder &) = delete;

    // False when the folder could not be made.
    bool isValid() const { return !mPath.isEmpty(); }
    QString path() const { return mPath; }
    // name inside the folder; empty when the folder is not valid.
    QString filePath(const QString &name) const;

    // Removes from resultFolder the hand-over folders that killed runs left: a folder
    // (not a link) named as a HandOverFolder, holding a marker file (not a link) of
    // exactly the marker text, that no live run holds locked. Anything else, a live run's
    // folder included, stays; a folder that cannot be removed whole keeps its marker with
    // what is left. Returns the number removed.
    static int removeLeft(const QString &resultFolder);

private:
    QString mPath;
    int mMarker = -1; // the marker, open and locked while the folder lives; -1: the folder has none
};
