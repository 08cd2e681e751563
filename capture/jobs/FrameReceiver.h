#pragma once

#include "CaptureLink.h"
#include "NoReplaceRename.h"

#include <QString>
#include <QStringList>
#include <QTime>

#include <functional>

// Receives one frame stream from the board into a new file: the byte sum is taken while
// the bytes arrive; a frame that needs the sample fix is fixed in memory; the file is
// written under a temporary name beside its final place and renamed when it is whole, to
// a name nothing has: no file, folder or symbolic link (a dangling one included) is
// replaced or written through (two frames in one millisecond take the next millisecond's
// name).
struct FrameReceipt
{
    bool ok = false;
    QString path;      // the file written
    quint16 sum = 0;   // the 16-bit sum of the bytes received, before any fix
    QStringList lines; // what to log: why it failed (nothing when cancelled), or a part file left behind
};

// The system calls that give a received file its final name (renameNoReplace). They are
// the system's own unless a test puts in ones that fail the way some file systems do.
using FrameNamingCalls = NoReplaceCalls;
FrameNamingCalls systemNamingCalls();

struct FrameRequest
{
    qint64 size = 0;                                // bytes announced
    std::function<QString(const QTime &)> nameAt;   // the file name for a time
    QStringList taken;                              // names this job already wrote
    int pieceMs = 5000;                             // wait for each piece, unscaled
    int deadlineMs = 120000;                        // wait for the whole frame, unscaled
    double waitScale = 1.0;
    bool fixSamples = false; // the board asked for the sample fix
    int bits = 16;           // the sensor's bit depth (10 .. 16)
    bool multiple = false;   // the frame of a multi-frame capture
    FrameNamingCalls naming = systemNamingCalls();
};

FrameReceipt receiveFrameFile(CaptureLink &link, const FrameRequest &request);
