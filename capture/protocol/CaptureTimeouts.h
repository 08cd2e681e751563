#pragma once

#include <QString>

// Every wait of the capture tool, in one place. The constants are the protocol's own
// limits; tests scale them down with setScale(), and the time-out texts keep showing the
// unscaled numbers ("> 3s").
namespace CaptureTimeouts {

constexpr int kConnectMs = 3000;              // connection to the board
constexpr int kReplyMs = 3000;                // a reply packet, most steps
constexpr int kLongReplyMs = 6000;            // raw CHECK_SUM, YUV CHECK_DEVICE
constexpr int kPieceMs = 5000;                // each piece of a frame stream
constexpr int kMultiFramePieceMs = 50000;     // each piece while multi-frame capture is on
constexpr int kFrameDeadlineMs = 120000;      // a whole frame
constexpr int kMultiFrameDeadlineMs = 600000; // a whole frame while multi-frame capture is on
constexpr int kDataPieceMs = 3000;            // each piece of a get-data answer
constexpr int kDataDeadlineMs = 120000;       // a whole get-data answer
constexpr int kWriteMs = 3000;                // handing a request to the network
constexpr int kSettleMs = 10;                 // pause after a command worker's write
constexpr int kSliceMs = 100;                 // no wait is longer than this between cancel checks

// The factor every wait is multiplied with; 1 in the program.
double scale();
void setScale(double factor);

// ms times the scale, at least 1.
int scaled(int ms);
// ms times the given factor, at least 1.
int scaled(int ms, double factor);

// "3" for 3000: the whole seconds a time-out text shows.
QString seconds(int ms);

} // namespace CaptureTimeouts
