#pragma once

// Writers for the viewer's raw formats, for tests and benchmarks: tagged containers
// (records in any order, junk, duplicates, short blocks), packed raws, headerless YUV,
// a per-bit packer that serves as the unpacker's oracle, and Bayer mosaics.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <opencv2/core.hpp>

#include <cstdint>
#include <cstring>
#include <vector>

namespace RawFiles {

inline void put16(QByteArray &out, int v)
{
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

inline void put32(QByteArray &out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

inline void putFloat(QByteArray &out, float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    put32(out, v);
}

inline QByteArray fixedText(const QByteArray &text, int size)
{
    QByteArray out = text.left(size);
    out.append(QByteArray(size - out.size(), '\0'));
    return out;
}

// Packs samples as one LSB-first bit stream, bit by bit: sample k's bit j is bit
// depth·k + j of the line. The line is lineBytes long; unused bits stay 0.
inline QByteArray packLine(const std::vector<uint16_t> &samples, int depth, int lineBytes)
{
    QByteArray line(lineBytes, '\0');
    for (size_t k = 0; k < samples.size(); ++k)
        for (int j = 0; j < depth; ++j)
            if (samples[k] >> j & 1) {
                const int64_t bit = int64_t(depth) * int64_t(k) + j;
                line[int(bit / 8)] = char(uchar(line[int(bit / 8)]) | (1 << (bit % 8)));
            }
    return line;
}

// Whole groups of a line: ceil(w / 4) × 5 bytes at 10 bits, ceil(w / 2) × 3 at 12.
inline int groupBytes(int width, int depth)
{
    return depth == 10 ? (width + 3) / 4 * 5 : (width + 1) / 2 * 3;
}

// A frame payload from a CV_16UC1 matrix of samples, lines lineLength bytes apart.
inline QByteArray packFrame(const cv::Mat &samples, int depth, int lineLength)
{
    QByteArray out;
    out.reserve(lineLength * samples.rows);
    std::vector<uint16_t> line(size_t(samples.cols));
    for (int y = 0; y < samples.rows; ++y) {
        for (int x = 0; x < samples.cols; ++x)
            line[size_t(x)] = samples.at<uint16_t>(y, x);
        out.append(packLine(line, depth, lineLength));
    }
    return out;
}

// The same as packFrame, group by group (for large pictures; tests check it against
// the per-bit packer).
inline QByteArray packFrameFast(const cv::Mat &samples, int depth, int lineLength)
{
    if (groupBytes(samples.cols, depth) > lineLength)
        return QByteArray(); // the groups would not fit the line
    QByteArray out(lineLength * samples.rows, '\0');
    const int per = depth == 10 ? 4 : 2;
    const int bytes = depth == 10 ? 5 : 3;
    for (int y = 0; y < samples.rows; ++y) {
        uint8_t *line = reinterpret_cast<uint8_t *>(out.data()) + int64_t(y) * lineLength;
        const uint16_t *s = samples.ptr<uint16_t>(y);
        for (int x = 0, g = 0; x < samples.cols; x += per, ++g) {
            uint64_t v = 0;
            for (int k = 0; k < per && x + k < samples.cols; ++k)
                v |= uint64_t(s[x + k] & ((1u << depth) - 1)) << (depth * k);
            for (int b = 0; b < bytes; ++b)
                line[g * bytes + b] = uint8_t(v >> (8 * b));
        }
    }
    return out;
}

// Samples of `depth` bits whose top 8 bits are the 8-bit picture; the low bits vary.
inline cv::Mat widen(const cv::Mat &gray8, int depth, uint32_t seed = 1)
{
    cv::Mat out(gray8.size(), CV_16UC1);
    uint32_t state = seed;
    for (int y = 0; y < gray8.rows; ++y)
        for (int x = 0; x < gray8.cols; ++x) {
            state = state * 1664525u + 1013904223u;
            const uint16_t low = uint16_t((state >> 16) & ((1u << (depth - 8)) - 1));
            out.at<uint16_t>(y, x) = uint16_t(gray8.at<uint8_t>(y, x) << (depth - 8) | low);
        }
    return out;
}

// The Bayer mosaic (index 0 BGGR, 1 GBRG, 2 GRBG, 3 RGGB) of an RGB picture (CV_8UC3, R first).
inline cv::Mat mosaic(const cv::Mat &rgb, int bayerIndex)
{
    // Channel of each of the 2 × 2 positions, R 0, G 1, B 2: (0,0) (1,0) (0,1) (1,1).
    static const int layout[4][4] = {{2, 1, 1, 0}, {1, 2, 0, 1}, {1, 0, 2, 1}, {0, 1, 1, 2}};
    cv::Mat out(rgb.size(), CV_8UC1);
    for (int y = 0; y < rgb.rows; ++y)
        for (int x = 0; x < rgb.cols; ++x)
            out.at<uint8_t>(y, x) = rgb.at<cv::Vec3b>(y, x)[layout[bayerIndex][(y & 1) * 2 + (x & 1)]];
    return out;
}

// Fields of a container header block.
struct Header
{
    int version = 0x0102;
    QByteArray sensor = "testsensor";
    QByteArray scene = "D65";
    uint32_t frameNumber = 7;
    int width = 0;
    int height = 0;
    int bitDepth = 10;
    int bayer = 0;
    int hdrMode = 1;
    int storage = 0;
    int lineLength = 0;
    int validBytes = 0;
    int endian = 1;
};

inline QByteArray headerBlock(const Header &h)
{
    QByteArray out;
    put16(out, h.version);
    out.append(fixedText(h.sensor, 32));
    out.append(fixedText(h.scene, 32));
    put32(out, h.frameNumber);
    put16(out, h.width);
    put16(out, h.height);
    out.append(char(h.bitDepth));
    out.append(char(h.bayer));
    out.append(char(h.hdrMode));
    out.append(char(h.storage));
    put16(out, h.lineLength);
    put16(out, h.validBytes);
    out.append(char(h.endian));
    return out; // 83 bytes
}

// A container, record by record.
class Container
{
public:
    Container &start() { put16(bytes, 0xFF00); return *this; }
    Container &end() { put16(bytes, 0x00FF); return *this; }
    Container &junk(const QByteArray &b) { bytes.append(b); return *this; }
    Container &record(int tag, const QByteArray &payload) { return record(tag, uint32_t(payload.size()), payload); }
    // A record whose length field says `length` whatever the payload holds.
    Container &record(int tag, uint32_t length, const QByteArray &payload)
    {
        put16(bytes, tag);
        put32(bytes, length);
        bytes.append(payload);
        return *this;
    }
    QByteArray bytes;
};

// A whole container with a header and one frame record per (tag, samples) pair.
inline QByteArray container(const Header &h, const std::vector<std::pair<int, cv::Mat>> &frames)
{
    Container c;
    c.start().record(0xFF01, headerBlock(h));
    for (const auto &f : frames)
        c.record(f.first, packFrameFast(f.second, h.bitDepth, h.lineLength));
    c.end();
    return c.bytes;
}

// A packed raw file: the 21-byte header, padding up to dataOffset, then the payload.
inline QByteArray packedRaw(int width, int height, int depth, int dataOffset, int stride, int valid,
                            const QByteArray &payload)
{
    QByteArray out;
    put16(out, 0x8080);
    put16(out, dataOffset);
    put32(out, 0);
    put16(out, width);
    put16(out, height);
    out.append(char(depth));
    put32(out, 0);
    put16(out, stride);
    put16(out, valid);
    out.append(QByteArray(dataOffset - out.size(), '\0'));
    out.append(payload);
    return out;
}

// BT.601 video-range Y, U, V of an R, G, B pixel.
inline void yuvOf(const cv::Vec3b &p, int *y, int *u, int *v)
{
    const double r = p[0], g = p[1], b = p[2];
    *y = cv::saturate_cast<uint8_t>(16 + 0.257 * r + 0.504 * g + 0.098 * b);
    *u = cv::saturate_cast<uint8_t>(128 - 0.148 * r - 0.291 * g + 0.439 * b);
    *v = cv::saturate_cast<uint8_t>(128 + 0.439 * r - 0.368 * g - 0.071 * b);
}

// Semi-planar YUV of an RGB picture: 4:2:0 with U first (NV12) or V first (NV21), or
// 4:2:2 with U first (NV16: a full-height interleaved chroma plane).
enum class Yuv { NV12, NV21, NV16 };
inline QByteArray yuvFile(const cv::Mat &rgb, Yuv kind)
{
    const int w = rgb.cols, h = rgb.rows;
    QByteArray luma(w * h, '\0');
    const int chromaRows = kind == Yuv::NV16 ? h : h / 2;
    QByteArray chroma(w * chromaRows, '\0');
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int Y, U, V;
            yuvOf(rgb.at<cv::Vec3b>(y, x), &Y, &U, &V);
            luma[y * w + x] = char(Y);
        }
    for (int cy = 0; cy < chromaRows; ++cy)
        for (int cx = 0; cx < w / 2; ++cx) {
            // The chroma of the block's top-left pixel.
            const int y = kind == Yuv::NV16 ? cy : cy * 2;
            int Y, U, V;
            yuvOf(rgb.at<cv::Vec3b>(y, cx * 2), &Y, &U, &V);
            const bool vFirst = kind == Yuv::NV21;
            chroma[cy * w + 2 * cx] = char(vFirst ? V : U);
            chroma[cy * w + 2 * cx + 1] = char(vFirst ? U : V);
        }
    return luma + chroma;
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace RawFiles
