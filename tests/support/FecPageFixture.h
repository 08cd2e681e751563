#pragma once

// The "FEC && LDCH" tab's fixtures: photographs, the page under test, the actions between
// a run and its Save, for the tests of the tab.
#include "CalibrationToolZV62x.h"
#include "ChessboardDetection.h"
#include "FecLdchRun.h"
#include "FileIdentity.h"
#include "FileSizeLimit.h"
#include "HostilePictures.h"
#include "PoolTasks.h"
#include "StopToken.h"
#include "WorkerThreads.h"
#include "IQModel.h"
#include "SceneSelectionDialog.h"
#include "ScriptedDialogs.h"
#include "WorkingDir.h"
#include "dialogOptions.h"

#include <QtCharts/QChartView>
QT_CHARTS_USE_NAMESPACE
#include "ui_CalibrationToolZV62x.h"
#include "ui_SceneSelectionDialog.h"
#include "ui_dialogOptions.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QSignalSpy>
#include <QTest>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <memory>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

inline QString repo(const QString &relative)
{
    return QDir(QStringLiteral(TONVIX_SOURCE_DIR)).filePath(relative);
}

const QList<int> kGoodPhotos = {1, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14};
// Runs that test what happens around a good run, not its numbers: four photographs at
// half their size (320 x 240), which the detector and the model still take.
const QList<int> kFewPhotos = {1, 3, 4, 5};
constexpr int kHalf = 2;
const RawOptions kHalfOptions{320, 240, 10, 0};

// Copies sample photographs into folder; with a divisor, shrunk by it (as PNG files).
inline void copyPhotos(const QString &folder, const QList<int> &numbers, int divisor = 1)
{
    QDir().mkpath(folder);
    for (int i : numbers) {
        const QString name = QString::asprintf("left%02d.jpg", i);
        const QString from = QStringLiteral(TONVIX_DATA "/opencv/") + name;
        if (!QFile::exists(from))
            qFatal("missing test picture %s (run scripts/setup.sh)", qPrintable(from));
        if (divisor == 1) {
            QFile::copy(from, folder + QLatin1Char('/') + name);
            continue;
        }
        const cv::Mat photo = cv::imread(from.toStdString(), cv::IMREAD_GRAYSCALE);
        cv::Mat small;
        cv::resize(photo, small, cv::Size(photo.cols / divisor, photo.rows / divisor), 0, 0, cv::INTER_AREA);
        const QString to = folder + QString::asprintf("/left%02d.png", i);
        if (!cv::imwrite(to.toStdString(), small))
            qFatal("can not write %s", qPrintable(to));
    }
}

// A colour picture with a little of everything, so that its previews are not grey.
inline cv::Mat colourPicture(int width, int height)
{
    cv::Mat picture(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(x), uchar(y), uchar(x + y));
    return picture;
}

inline QByteArray encoded(const char *extension, const cv::Mat &picture)
{
    std::vector<uchar> bytes;
    if (!cv::imencode(extension, picture, bytes))
        return QByteArray();
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), int(bytes.size()));
}
inline QByteArray pngBytes(const cv::Mat &picture) { return encoded(".png", picture); }
inline QByteArray jpegBytes(const cv::Mat &picture) { return encoded(".jpg", picture); }

// EXIF data whose orientation (1 .. 8) says how to turn or flip the picture: a
// little-endian TIFF header and one IFD with the orientation (a SHORT).
inline QByteArray exifOrientation(int orientation)
{
    const unsigned char tiff[] = {'I', 'I', 0x2A, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0,
                                  (unsigned char)orientation, 0, 0, 0, 0, 0, 0, 0};
    return QByteArray(reinterpret_cast<const char *>(tiff), int(sizeof tiff));
}

// jpeg with an APP1 "Exif" segment whose orientation (1 .. 8) says how to turn the picture.
inline QByteArray withOrientation(const QByteArray &jpeg, int orientation)
{
    const QByteArray tiff = exifOrientation(orientation);
    QByteArray app1("\xFF\xE1", 2);
    const int length = 2 + 6 + tiff.size();
    app1.append(char(length >> 8)).append(char(length & 0xFF));
    app1.append("Exif\0\0", 6);
    app1.append(tiff);
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

// The CRC-32 of a PNG chunk's type and data.
inline quint32 pngCrc(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline QByteArray bigEndian32(quint32 value)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char((value >> (24 - 8 * i)) & 0xFF);
    return out;
}

// png with an eXIf chunk whose orientation (1 .. 8) says how to turn the picture, placed
// after the signature and the IHDR chunk (8 + 25 bytes).
inline QByteArray pngWithOrientation(const QByteArray &png, int orientation)
{
    const QByteArray body = QByteArray("eXIf") + exifOrientation(orientation);
    const QByteArray chunk = bigEndian32(quint32(body.size() - 4)) + body + bigEndian32(pngCrc(body));
    return png.left(33) + chunk + png.mid(33);
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return !bytes.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Another writer's bytes, as many as the file at path holds, written over them in place,
// the file's modification time then put back: on a file system that keeps times to the
// second another writer's file can look so, every field of its identity as it was.
inline bool rewriteInPlaceKeepingItsIdentity(const QString &path, const QByteArray &bytes)
{
    const FileIdentity before = fileIdentity(path);
    QFile file(path);
    if (!before.valid || bytes.size() != before.size || !file.open(QIODevice::ReadWrite)
        || file.write(bytes) != bytes.size())
        return false;
    file.close();
    const struct timespec times[2] = {{0, UTIME_OMIT},
                                      {time_t(before.modifiedNs / 1000000000LL), long(before.modifiedNs % 1000000000LL)}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0
           && fileIdentity(path) == before;
}

// The application's thread pool held for a scope: one thread, kept busy until the scope
// ends, so that a task handed to the pool waits until then. Its thread count comes back.
class HeldPool
{
public:
    HeldPool() : mPool(QThreadPool::globalInstance()), mThreads(mPool->maxThreadCount())
    {
        mPool->setMaxThreadCount(1);
        // The task shares the semaphores: they outlive this object if it ends first.
        std::shared_ptr<QSemaphore> running = mRunning, release = mRelease;
        runOnPool([running, release] {
            running->release();
            release->acquire();
        });
        mHeld = mRunning->tryAcquire(1, 60000);
    }
    ~HeldPool()
    {
        mRelease->release();
        mPool->setMaxThreadCount(mThreads);
    }
    HeldPool(const HeldPool &) = delete;
    HeldPool &operator=(const HeldPool &) = delete;
    // The holding task runs: nothing else runs on the pool.
    bool held() const { return mHeld; }

private:
    QThreadPool *mPool;
    int mThreads;
    std::shared_ptr<QSemaphore> mRunning = std::make_shared<QSemaphore>();
    std::shared_ptr<QSemaphore> mRelease = std::make_shared<QSemaphore>();
    bool mHeld = false;
};

struct Page
{
    ScriptedDialogs dialogs;
    RawOptions options{640, 480, 10, 0};
    std::unique_ptr<CalibrationToolZV62x> window;

    Page()
    {
        dialogs.onDialog = [this](QDialog *d) {
            if (auto *o = qobject_cast<SceneSelectionDialog *>(d)) {
                o->form->listWidget->setCurrentRow(0);
                o->ok_on_clicked();
                return int(QDialog::Accepted);
            }
            if (auto *o = dynamic_cast<dialogOptions *>(d)) {
                o->form()->editWidth->setText(QString::number(options.width));
                o->form()->editHeight->setText(QString::number(options.height));
                o->form()->comboBits->setCurrentText(QStringLiteral("%1 bits").arg(options.bitDepth));
                o->form()->comboBayer->setCurrentIndex(options.bayerPattern);
                return int(QDialog::Accepted);
            }
            return int(QDialog::Rejected);
        };
        CalibrationToolParam p;
        p.uiFilePath = repo("config/ui/ui_isp21.json");
        window = std::make_unique<CalibrationToolZV62x>(p);
    }
    Ui::CalibrationToolZV62xClass *ui() { return window->form(); }
    void setOptions() { ui()->pushButton->click(); }
    void setPattern(int w, int h, int square)
    {
        ui()->editHorizontalNumber->setText(QString::number(w));
        ui()->editVerticalNumber->setText(QString::number(h));
        ui()->editSquareSize->setText(QString::number(square));
    }
    // A load, then the first photograph's preview (decoded on a worker) shown or refused.
    void load(const QString &folder)
    {
        dialogs.fileNames.enqueue(folder);
        ui()->btnFECLoadImages->click();
        QVERIFY(previewSettled());
    }
    // The decode of the input picture chosen last has ended and what it gave was handed
    // over: the picture shown or its error line logged (both reach this thread before the
    // worker's end does).
    bool previewSettled()
    {
        return QTest::qWaitFor(
            [this] { return !window->workers().isRunning(int(CalibrationToolZV62x::FecPreviewWorker)); }, 60000);
    }
    void loadIq()
    {
        dialogs.fileNames.enqueue(repo("config/iq/zs2210_isp21.json"));
        ui()->actionLoad_IQ_File->trigger();
    }
    // Starts a run and waits for its end (the buttons come back after the result).
    bool calibrate()
    {
        ui()->btnFECCalibrate->click();
        if (ui()->btnFECCalibrate->isEnabled())
            return false;
        return QTest::qWaitFor([this] { return runEnded(); }, 120000);
    }
    // The button comes back before the worker's thread has ended: a click in between
    // would be refused as a second run.
    bool runEnded()
    {
        return ui()->btnFECCalibrate->isEnabled()
               && !window->workers().isRunning(int(CalibrationToolZV62x::FecCalibWorker));
    }
    QStringList log() const
    {
        const QString text = window->logText();
        return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    }
    QStringList fecLines() const
    {
        QStringList out;
        for (const QString &line : log())
            if (line.contains(QStringLiteral("FEC")))
                out << line;
        return out;
    }
};

// The aldch parameters of the first scene that has them.
inline QJsonObject savedLdch(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject root = QJsonDocument::fromJson(f.readAll()).object();
    for (const QJsonValue &main : root.value("main_scene").toArray())
        for (const QJsonValue &sub : main.toObject().value("sub_scene").toArray()) {
            const QJsonObject scene = sub.toObject();
            for (const QString &key : scene.keys())
                if (scene.value(key).toObject().contains("aldch"))
                    return scene.value(key).toObject().value("aldch").toObject().value("param").toObject();
        }
    return {};
}

// What a user may do between Calibrate and Save, and whether it changes what the run
// measured (the photographs, their folder, the raw options, the IQ file): those end the
// run's record. The others leave it, and Save writes the run's values.
struct Action
{
    const char *name;
    bool endsTheRecord;
    void (*act)(Page &page, const QString &root);
};

const Action kActions[] = {
    {"a row's x", true,
     [](Page &page, const QString &) {
         qobject_cast<QPushButton *>(page.ui()->tableFECData->cellWidget(0, 0))->click();
         QVERIFY(page.previewSettled()); // the next photograph is shown (or refused) first
     }},
    {"a load", true,
     [](Page &page, const QString &root) {
         copyPhotos(root + "/more", {11}, kHalf);
         page.load(root + "/more");
     }},
    {"a load of an empty folder", true,
     [](Page &page, const QString &root) {
         QDir().mkpath(root + "/none");
         page.load(root + "/none");
     }},
    {"a load cancelled", false, [](Page &page, const QString &) { page.ui()->btnFECLoadImages->click(); }},
    {"Edit Options with another size", true,
     [](Page &page, const QString &) {
         page.options = {1280, 960, 10, 0};
         page.setOptions();
     }},
    {"Edit Options with the same size", false, [](Page &page, const QString &) { page.setOptions(); }},
    // The photographs are measured at the options' width and height only.
    {"Edit Options with other bits only", false,
     [](Page &page, const QString &) {
         page.options.bitDepth = 12;
         page.setOptions();
         QCOMPARE(page.window->rawOptions.bitDepth, 12);
     }},
    {"Edit Options with another Bayer pattern only", false,
     [](Page &page, const QString &) {
         page.options.bayerPattern = 3;
         page.setOptions();
         QCOMPARE(page.window->rawOptions.bayerPattern, 3);
     }},
    {"Load IQ File", true,
     [](Page &page, const QString &root) {
         page.dialogs.fileNames.enqueue(root + "/iq.json");
         page.ui()->actionLoad_IQ_File->trigger();
     }},
    {"square size and board numbers edited", false,
     [](Page &page, const QString &) {
         page.setPattern(7, 5, 40);
         page.ui()->comboFecBoardNum->setCurrentIndex(1);
     }},
    {"correction directions and level edited", false,
     [](Page &page, const QString &) {
         page.ui()->checkFecCorrectX->setChecked(false);
         page.ui()->checkFecCorrectY->setChecked(false);
         page.ui()->spinCorrectLevel->setValue(17);
     }},
};

// A run over one plain 64x48 photograph "photo.png" written into dir, 3x3 corners, with
// its corner and mesh folders under dir; no paths when the photograph was not written.
inline FecLdchInputs onePlainPhotograph(const QTemporaryDir &dir, const char *corners, const char *fecMeshes,
                                 const char *ldchMeshes)
{
    FecLdchInputs in;
    in.paths = QStringList{dir.filePath("photo.png")};
    in.names = QStringList{"photo"};
    in.horizontal = 3;
    in.vertical = 3;
    in.width = 64;
    in.height = 48;
    in.cornerFolder = dir.filePath(corners);
    in.fecMeshFolder = dir.filePath(fecMeshes);
    in.ldchMeshFolder = dir.filePath(ldchMeshes);
    if (!cv::imwrite(in.paths.first().toStdString(), cv::Mat(48, 64, CV_8UC3, cv::Scalar(1, 2, 3))))
        in.paths.clear();
    return in;
}

