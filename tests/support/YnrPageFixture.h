#pragma once

// The "YNR & MFNR" page's fixtures: captured raws, the page's dialogs, stand-ins for our
// simulator, and the YUV run, for the tests of the page.
#include "FileSizeLimit.h"
#include "IQModel.h"
#include "NoiseActionTable.h"
#include "NoisePageFixture.h"
#include "RawFiles.h"
#include "ScriptedDialogs.h"
#include "SimulatorPrograms.h"
#include "HandOverFolder.h"
#include "RefusedFileLocks.h"

#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QSplineSeries>
QT_CHARTS_USE_NAMESPACE
#include "ui_CalibrationToolZV62x.h"

#include "PolyFit.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

#include <opencv2/core.hpp>

#include <array>
#include <functional>
#include <optional>

// The raw options' size: small frames, the noise measured over some 19000 samples a frame
constexpr int kWidth = 160;
constexpr int kHeight = 120;
const char *const kYuvSuffix = "_conv422_422SP_8b.yuv_d2070.yuv";

// Four captured 10-bit raws of eight grey stripes for the ISO (gain iso / 50), noise
// growing with the gain, in the sensor mode ("lcg" or "hcg").
inline bool writeCapturedIso(const QString &folder, int iso, int width = kWidth, int height = kHeight,
                             const QString &mode = QStringLiteral("lcg"))
{
    const double gain = iso / 50.0;
    const double sigma = 3.0 * gain;
    for (int f = 0; f < 4; ++f) {
        cv::Mat noise(height, width, CV_64F);
        cv::RNG rng(uint64_t(iso * 10 + f));
        rng.fill(noise, cv::RNG::NORMAL, 0.0, sigma);
        QByteArray bytes;
        bytes.reserve(width * height * 2);
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c) {
                const double level = 60.0 + 110.0 * (c * 8 / width); // eight stripes
                const int v = int(std::clamp(std::round(level + noise.at<double>(r, c)), 0.0, 1023.0));
                bytes.append(char(v & 0xFF));
                bytes.append(char(v >> 8));
            }
        const QString name = QStringLiteral("derad_s5k_D65_%1_%2_10bpp_%3x_0.0%4s_%5_normL_single_20240101.raw")
                                 .arg(width)
                                 .arg(height)
                                 .arg(QString::number(gain, 'f', 1))
                                 .arg(f + 1)
                                 .arg(mode);
        QFile file(QDir(folder).filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return false;
    }
    return true;
}

inline QJsonArray ynrRows(const QByteArray &iqText, const QString &sensorMode)
{
    return ::calibIsoRows(iqText, "ynr_v2", sensorMode);
}

// The 13 saved rows of one sensor mode against the rows before the Save: each ISO the run
// measured (isos, in the record's order) holds the record's curve and ci in single
// precision and differs from before; every other ISO is as it was.
template <typename Record>
void compareYnrRows(const QJsonArray &rows, const QJsonArray &before, const QVector<int> &isos,
                    const Record &record)
{
    QCOMPARE(before.size(), 13);
    QCOMPARE(rows.size(), 13);
    for (int k = 0; k < 13; ++k) {
        const int i = isos.indexOf(50 << k);
        if (i < 0) {
            QCOMPARE(rows[k], before[k]);
            continue;
        }
        const QJsonObject row = rows[k].toObject();
        QCOMPARE(row["iso"].toDouble(), double(50 << k));
        const QJsonArray curve = row["sigma_curve"].toArray();
        QCOMPARE(curve.size(), 5);
        for (int c = 0; c < 5; ++c)
            QCOMPARE(curve[c].toDouble(), double(float(record.sigmaCurves[i][c])));
        QCOMPARE(row["ynr_ci_l"].toDouble(), double(float(record.ci[i][0])));
        QCOMPARE(row["ynr_ci_h"].toDouble(), double(float(record.ci[i][1])));
        QVERIFY(rows[k] != before[k]);
    }
}

struct Script
{
    ScriptedDialogs dialogs;
    Script(int width = kWidth, int height = kHeight) { dialogs.onDialog = sceneAndRawSize(width, height); }
    void prepare(CalibrationToolZV62x &w, const QString &iq)
    {
        w.form()->pushButton->click();
        dialogs.fileNames.enqueue(iq);
        w.form()->actionLoad_IQ_File->trigger();
    }
    void loadRaws(CalibrationToolZV62x &w, const QString &folder)
    {
        dialogs.fileNames.enqueue(folder);
        w.form()->btnLoadYNRRawFiles->click();
    }
    // prepare, then loadRaws
    void open(CalibrationToolZV62x &w, const QString &iq, const QString &folder)
    {
        prepare(w, iq);
        loadRaws(w, folder);
    }
};

// Our simulator's place taken, while this lives, by a shell script of body (run in the
// working directory the page gives it, the raw its first argument), and the report
// converter's by one that does nothing.
struct ScriptedPrograms
{
    QTemporaryDir programs;

    explicit ScriptedPrograms(const QByteArray &body)
    {
        const QByteArray scripts[2] = {"#!/bin/sh\n" + body, "#!/bin/sh\nexit 0\n"};
        const char *names[2] = {"zorvik_isp_simulator.exe", "html_parser_proj.exe"};
        for (int i = 0; i < 2; ++i) {
            const QString path = programs.filePath(names[i]);
            if (!RawFiles::writeFile(path, scripts[i])
                || !QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
                qWarning("cannot write %s", qPrintable(path));
        }
        qputenv("TONVIX_SIMULATOR_DIR", programs.path().toLocal8Bit());
    }
    ~ScriptedPrograms() { qunsetenv("TONVIX_SIMULATOR_DIR"); }
    ScriptedPrograms(const ScriptedPrograms &) = delete;
    ScriptedPrograms &operator=(const ScriptedPrograms &) = delete;
};

// The shell text that quotes path for a script.
inline QByteArray quotedPath(const QString &path)
{
    return "'" + QFile::encodeName(path) + "'";
}

constexpr int kRecordWidth = 160;
constexpr int kRecordHeight = 120;

// The YUV the simulator would leave beside each loaded raw: a luma plane of eight grey
// stripes with noise of sigma (growing with the ISO's place), neutral chroma; written at
// pathOf(raw), beside the raw where none is given.
inline bool writeLumaFrames(const CalibrationToolZV62x &w, double sigma,
                            const std::function<QString(const QString &)> &pathOf = {})
{
    int seed = 0;
    for (int i = 0; i < w.ynrIsoList.size(); ++i)
        for (const QString &raw : w.ynrRawFiles.value(w.ynrIsoList.at(i))) {
            cv::Mat noise(kRecordHeight, kRecordWidth, CV_64F);
            cv::RNG rng(uint64_t(++seed));
            rng.fill(noise, cv::RNG::NORMAL, 0.0, sigma * (i + 1));
            QByteArray bytes(kRecordWidth * kRecordHeight * 2, char(128));
            for (int r = 0; r < kRecordHeight; ++r)
                for (int c = 0; c < kRecordWidth; ++c) {
                    const double level = 40.0 + 24.0 * (c / 20);
                    bytes[r * kRecordWidth + c] = char(int(std::clamp(std::round(level + noise.at<double>(r, c)), 0.0, 255.0)));
                }
            if (!RawFiles::writeFile(pathOf ? pathOf(raw) : raw + kYuvSuffix, bytes))
                return false;
        }
    return true;
}

// Our simulator's place taken, while this lives, by a script that gives each raw the
// luma frame prepared for it (writeLumaFrames' frames, under the raw's name): a YUV run
// of the page's own, without the simulator's cost.
struct PreparedFrameSimulator
{
    QTemporaryDir frames;
    ScriptedPrograms programs{"mkdir -p result && cp " + quotedPath(frames.path()) + "/\"$(basename \"$1\")\" \"result/$(basename \"$1\")"
                              + kYuvSuffix + "\"\n"};

    // The frames for the raws w lists; nothing beside the raws changes.
    bool prepare(const CalibrationToolZV62x &w)
    {
        return writeLumaFrames(w, 1.0, [this](const QString &raw) { return frames.filePath(QFileInfo(raw).fileName()); });
    }
};

inline bool logHas(const CalibrationToolZV62x &w, const QString &line)
{
    return logLines(w).contains(line);
}

// Runs the YUV generation and waits for its worker to end; the lines it logged.
inline QStringList generateYuv(CalibrationToolZV62x &w)
{
    const int start = logLines(w).size();
    w.form()->btnYNRCalculate->click();
    // on a time-out the lines so far come back, for the caller's comparison to show
    const auto ended = [&w, start] {
        for (const QString &line : logLines(w).mid(start))
            if (line == QLatin1String("->INFO(YNR & MFNR): YUV calculation completed.")
                || line.startsWith(QLatin1String("->ERROR(YNR & MFNR): YUV calculation ended: ")))
                return true;
        return false;
    };
    if (QTest::qWaitFor(ended, 120000))
        (void)QTest::qWaitFor([&w] { return !w.workers().isRunning(CalibrationToolZV62x::YnrYuvWorker); }, 60000);
    return logLines(w).mid(start);
}

// The IQ file's black levels of each channel, R first, one per ISO row.
const char *const kBlcPaths[4] = {"/ablc_calib/BlcTuningPara/BLC_Data/R_Channel", "/ablc_calib/BlcTuningPara/BLC_Data/Gr_Channel",
                                  "/ablc_calib/BlcTuningPara/BLC_Data/Gb_Channel", "/ablc_calib/BlcTuningPara/BLC_Data/B_Channel"};

// Writes the window's model's black levels back, those of the ISO row (0: ISO 50) and of
// the channels in mask (bit c for channel c, R first) changed to level.
inline void writeBlackLevels(CalibrationToolZV62x &w, int row, unsigned mask, float level)
{
    for (int c = 0; c < 4; ++c) {
        float values[13] = {};
        QCOMPARE(w.model()->ReadFloatArrayFromJsonIQ(kBlcPaths[c], values, 13), 13);
        if (mask & (1u << c))
            values[row] = level;
        QVERIFY(w.model()->WriteFloatArrayToJsonIQ(kBlcPaths[c], values, 13));
    }
}
