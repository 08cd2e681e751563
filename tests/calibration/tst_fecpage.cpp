// The "FEC && LDCH" tab: loading photographs, the calibration run on the worker, its
// log, corner images and meshes, the failures that end a run, and the save into the
// IQ file.
#include "FecPageFixture.h"
#include "NonRegularFiles.h"

class TestFecPage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void defaults();
    void loadNeedsOptionsAndAFolder();
    void twoLoadsAppendAndDeletingShifts();
    void photographRefusedAtLoad_data();
    void photographRefusedAtLoad();
    void photographNameThatIsNoRegularFileWasLeftOutWithoutAWord_data();
    void photographNameThatIsNoRegularFileWasLeftOutWithoutAWord();
    void previewDecodedAtTheLabelsSize_data();
    void previewDecodedAtTheLabelsSize();
    void laterChoiceReplacesAnEarlierDecode_data();
    void laterChoiceReplacesAnEarlierDecode();
    void windowGoneWhileADecodeRuns_data();
    void windowGoneWhileADecodeRuns();
    void calibrationOfTwelvePhotographs();
    void badPhotographEndsTheRun();
    void wrongResolution_data();
    void wrongResolution();
    void photographTurnedByItsOrientationTagIsMeasuredAsStored_data();
    void photographTurnedByItsOrientationTagIsMeasuredAsStored();
    void photographTaggedToTurnIsLoadedAndShownAsStored_data();
    void photographTaggedToTurnIsLoadedAndShownAsStored();
    void boardsTaggedToTurnHalfATurnKeepTheirCentre();
    void emptyOrZeroSquareSizeIsRefused_data();
    void emptyOrZeroSquareSizeIsRefused();
    void greyPhotographShownWithoutAnErrorLine_data();
    void greyPhotographShownWithoutAnErrorLine();
    void failedRunLeavesNoEmptyMeshFolders_data();
    void failedRunLeavesNoEmptyMeshFolders();
    void wrongBoardCount();
    void saveBeforeARunIsRefused();
    void longMeshNameIsRefused();
    void coefficientsSetCloseToTheFilesSavedAsTheFileHeldThem();
    void closingDuringARun();
    void closeAfterARunRemovesCornerImagesOffTheGuiThread_data();
    void closeAfterARunRemovesCornerImagesOffTheGuiThread();
    void cornerImagesOfALaterWindowInTheSameFolderSurviveAnEarlierWindowsClearingAway();
    void cornerImageReplacedBeforeTheWindowTookItWasRemovedAtClose_data();
    void cornerImageReplacedBeforeTheWindowTookItWasRemovedAtClose();
    void pickingAResultWhoseCornerImageIsGoneShowedNothingAndSaidNothing();
    void resultWithoutACornerImageShowedThePictureOfTheResultBefore();
    void closeDuringARunGoesWithoutWaitingAndLeavesNoCornerImage();
    void runStartedBeforeAnyPhotographIsLoaded();
    void folderThatCanNotBeMade();
    void cornerImageThatCanNotBeWritten();
    void cornerImageOnAFullDiskKeepsTheOldOne();
    void fourBoardsPerPhotograph();
    void libraryFailuresEndTheRun_data();
    void libraryFailuresEndTheRun();
    void runTooLargeForMemoryIsRefused();
    void failedRunKeptTheEarlierResult_data();
    void failedRunKeptTheEarlierResult();
    void stopDuringADetectionEndsTheRunThere();

private:
    std::unique_ptr<QTemporaryDir> mDir;
    std::unique_ptr<WorkingDir> mCwd;
};

void TestFecPage::init()
{
    mCwd.reset();
    mDir = std::make_unique<QTemporaryDir>();
    QVERIFY(mDir->isValid());
    mCwd = std::make_unique<WorkingDir>(mDir->path());
    QDir().mkpath(mDir->filePath("result"));
}

void TestFecPage::defaults()
{
    Page page;
    auto *ui = page.ui();
    QCOMPARE(ui->editHorizontalNumber->text(), QStringLiteral("11"));
    QCOMPARE(ui->editVerticalNumber->text(), QStringLiteral("8"));
    QCOMPARE(ui->editSquareSize->text(), QStringLiteral("30"));
    QCOMPARE(ui->spinCorrectLevel->value(), 255);
    QVERIFY(ui->checkFecCorrectX->isChecked());
    QVERIFY(ui->checkFecCorrectY->isChecked());
    QCOMPARE(ui->comboFecBoardNum->currentText(), QStringLiteral("1"));
    const CalibrationToolZV62x &w = *page.window;
    QCOMPARE((QVector<int>{w.fecHorizontalNumber, w.fecVerticalNumber, w.fecSquareSize, w.fecCorrectLevel,
                           w.fecCorrectX, w.fecCorrectY, w.fecBoardNumber}),
             (QVector<int>{11, 8, 30, 255, 1, 1, 1}));
    // The edits and boxes reach the members.
    page.setPattern(9, 6, 25);
    ui->checkFecCorrectY->setChecked(false);
    ui->comboFecBoardNum->setCurrentIndex(1);
    ui->editSquareSize->setText(QStringLiteral("x"));
    QCOMPARE((QVector<int>{w.fecHorizontalNumber, w.fecVerticalNumber, w.fecSquareSize, w.fecCorrectX,
                           w.fecCorrectY, w.fecBoardNumber}),
             (QVector<int>{9, 6, 0, 1, 0, 4}));
}

void TestFecPage::loadNeedsOptionsAndAFolder()
{
    Page page;
    page.ui()->btnFECLoadImages->click();
    QCOMPARE(page.log().last(), QStringLiteral("->INFO(FEC & LDCH): Please set raw files options!"));
    page.setOptions();
    page.ui()->btnFECLoadImages->click(); // no answer: cancelled
    QCOMPARE(page.log().last(), QStringLiteral("->INFO(FEC & LDCH): Not picked folder!"));
    const QString empty = mDir->filePath("nothing");
    QDir().mkpath(empty);
    page.load(empty);
    QCOMPARE(page.log().last(), QStringLiteral("->INFO(FEC & LDCH): ") + empty + QStringLiteral(" is empty."));
    QCOMPARE(page.window->fecMeshSuffix, QStringLiteral("nothing")); // renamed all the same
    QVERIFY(page.window->fecImagePaths.isEmpty());
}

void TestFecPage::twoLoadsAppendAndDeletingShifts()
{
    Page page;
    page.setOptions();
    copyPhotos(mDir->filePath("first"), {1, 3});
    copyPhotos(mDir->filePath("second"), {4});
    page.load(mDir->filePath("first"));
    page.load(mDir->filePath("second"));
    CalibrationToolZV62x &w = *page.window;
    QCOMPARE(w.fecImageNames, (QStringList{"left01", "left03", "left04"}));
    QCOMPARE(w.fecImagePaths.size(), 3);
    QCOMPARE(w.fecMeshSuffix, QStringLiteral("second"));
    auto *ui = page.ui();
    QCOMPARE(ui->tableFECData->rowCount(), 3);
    QCOMPARE(ui->tableFECData->item(2, 1)->text(), QStringLiteral("left04"));
    QCOMPARE(ui->comboFECInputList->count(), 3);
    QCOMPARE(ui->comboFECInputList->currentIndex(), 0);
    // The sample photographs are grey: shown converted, without an error line.
    QCOMPARE(page.log().last(), QStringLiteral("->INFO(FEC & LDCH): Load calibration images completed."));
    QVERIFY(!ui->showFECInputImage->pixmap(Qt::ReturnByValue).isNull());

    // left03 in colour: a colour photograph is shown.
    const cv::Mat grey = cv::imread(w.fecImagePaths.at(1).toStdString(), cv::IMREAD_GRAYSCALE);
    cv::Mat colour;
    cv::cvtColor(grey, colour, cv::COLOR_GRAY2BGR);
    QVERIFY(cv::imwrite(w.fecImagePaths.at(1).toStdString(), colour));

    qobject_cast<QPushButton *>(ui->tableFECData->cellWidget(0, 0))->click();
    QCOMPARE(page.log().last(), QStringLiteral("->INFO(FEC): Remove left01"));
    QCOMPARE(w.fecImageNames, (QStringList{"left03", "left04"}));
    QVERIFY(w.fecImagePaths.first().endsWith("left03.jpg"));
    QCOMPARE(ui->tableFECData->rowCount(), 2);
    QCOMPARE(ui->tableFECData->item(0, 1)->text(), QStringLiteral("left03"));
    QCOMPARE(ui->comboFECInputList->count(), 2);
    QCOMPARE(ui->comboFECInputList->currentText(), QStringLiteral("left03"));
    QTRY_VERIFY(!ui->showFECInputImage->pixmap(Qt::ReturnByValue).isNull());
}

void TestFecPage::photographRefusedAtLoad_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("claim"); // the size the line names, empty for the read failure line
    QTest::newRow("another size") << "big.png" << pngBytes(colourPicture(1280, 960)) << "1280x960";
    QTest::newRow("another height only") << "tall.png" << pngBytes(colourPicture(640, 488)) << "640x488";
    QTest::newRow("another width only") << "wide.png" << pngBytes(colourPicture(648, 480)) << "648x480";
    // small files whose headers claim pictures that take the decoder seconds and gigabytes
    QTest::newRow("JPEG claiming 8192x8192") << "claims.jpg" << HostilePictures::jpegClaiming(8192, 8192)
                                             << "8192x8192";
    QTest::newRow("JPEG claiming 65500x65500") << "big.jpg" << HostilePictures::hugeJpeg() << "65500x65500";
    QTest::newRow("PNG claiming 16000x16000") << "claims.png" << HostilePictures::pngClaiming(16000, 16000)
                                              << "16000x16000";
    // stored 480 x 640: the quarter turn their tags ask for would give the options' size,
    // but the run measures the pixels as stored
    QTest::newRow("JPEG stored 480x640, its EXIF orientation turning it a quarter")
        << "turned.jpg" << withOrientation(jpegBytes(colourPicture(480, 640)), 6) << "480x640";
    QTest::newRow("PNG stored 480x640, its eXIf orientation turning it a quarter")
        << "turned.png" << pngWithOrientation(pngBytes(colourPicture(480, 640)), 8) << "480x640";
    // read as 1 x 1 by Qt's reader (a comment to the line feed), decoded at the size
    // after the carriage return by OpenCV's, which its first bytes select
    QTest::newRow("PBM in flat.png, 16000x16000 after a comment a carriage return ends")
        << "flat.png" << HostilePictures::pbmBehindACarriageReturn(16000) << "16000x16000";
    QTest::newRow("PBM in flat.png, 30000x30000 after a comment a carriage return ends")
        << "flat.png" << HostilePictures::pbmBehindACarriageReturn(30000) << "30000x30000";
    // no size to compare: not decoded either
    QTest::newRow("BMP 2^31-1 wide") << "wide.bmp" << HostilePictures::wideBmp() << "";
    QTest::newRow("not a picture") << "broken.png" << QByteArray("not a picture") << "";
}

// A photograph whose header gives another size than the options (or none) is refused
// at load with one line, read from its header alone; the folder's other photograph is
// loaded and shown, and the refused file stays as it was.
void TestFecPage::photographRefusedAtLoad()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, claim);
    Page page;
    page.setOptions();
    const QString folder = mDir->filePath("mixed");
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + "/" + name;
    QVERIFY(writeFile(path, bytes));
    const QString good = folder + "/zgood.png";
    QVERIFY(writeFile(good, pngBytes(colourPicture(640, 480))));
    const int before = page.log().size();
    page.load(folder);
    const QString refusal = claim.isEmpty()
                                ? "->ERROR(FEC & LDCH): " + path + " read failure!!!"
                                : "->ERROR(FEC & LDCH): " + path + " is " + claim + ", the raw options are 640x480.";
    QCOMPARE(page.log().mid(before),
             (QStringList{refusal, "->INFO(FEC & LDCH): Load calibration images completed."}));
    QCOMPARE(page.window->fecImagePaths, QStringList{good});
    QCOMPARE(page.window->fecImageNames, QStringList{"zgood"});
    QCOMPARE(page.ui()->tableFECData->rowCount(), 1);
    QCOMPARE(page.ui()->comboFECInputList->count(), 1);
    QVERIFY(!page.ui()->showFECInputImage->pixmap(Qt::ReturnByValue).isNull());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);

    // Alone in its folder: nothing joins the lists, no completion line.
    const QString alone = mDir->filePath("alone");
    QVERIFY(QDir().mkpath(alone));
    QVERIFY(QFile::copy(path, alone + "/" + name));
    const int mark = page.log().size();
    page.load(alone);
    QCOMPARE(page.log().mid(mark).size(), 1);
    QVERIFY(page.log().last().startsWith("->ERROR(FEC & LDCH): " + alone + "/" + name));
    QCOMPARE(page.window->fecImagePaths, QStringList{good});
}

void TestFecPage::photographNameThatIsNoRegularFileWasLeftOutWithoutAWord_data()
{
    QTest::addColumn<QString>("kind"); // what stands at the photograph's name
    QTest::addColumn<QString>("what"); // as the line says it
    QTest::newRow("named pipe") << QString(NonRegularFiles::kNamedPipe) << "it is a named pipe";
    QTest::newRow("link to /dev/zero") << QString(NonRegularFiles::kLinkToDevice) << "it is a device";
    QTest::newRow("link to no file") << QString(NonRegularFiles::kLinkToNoFile) << "it is a symbolic link to no file";
}

// A pipe, a device or a link to no file at a photograph's name in the folder was left out
// of the load without a word. It is named with what stands there, and the folder's
// photographs load as before.
void TestFecPage::photographNameThatIsNoRegularFileWasLeftOutWithoutAWord()
{
    QFETCH(QString, kind);
    QFETCH(QString, what);
    Page page;
    page.setOptions();
    const QString folder = mDir->filePath("mixed");
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + "/board.jpg";
    const NonRegularFiles::Obstacle obstacle(kind, path);
    QVERIFY(obstacle.made());
    const QString good = folder + "/zgood.png";
    QVERIFY(writeFile(good, pngBytes(colourPicture(640, 480))));
    const int before = page.log().size();
    page.load(folder);
    QCOMPARE(page.log().mid(before),
             (QStringList{QStringLiteral("->ERROR(FEC & LDCH): Can not load %1: %2.").arg(path, what),
                          "->INFO(FEC & LDCH): Load calibration images completed."}));
    QCOMPARE(page.window->fecImagePaths, QStringList{good});
    QCOMPARE(page.window->fecImageNames, QStringList{"zgood"});
}

void TestFecPage::previewDecodedAtTheLabelsSize_data()
{
    QTest::addColumn<QSize>("options");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("label");
    QTest::addColumn<QSize>("shown");
    const QByteArray photo = jpegBytes(colourPicture(640, 480));
    // The label's frame takes a pixel on each side: 322 x 242 shows 320 x 240.
    QTest::newRow("label as large as the photograph") << QSize(640, 480) << photo << QSize(642, 482) << QSize(640, 480);
    QTest::newRow("label of half the size") << QSize(640, 480) << photo << QSize(322, 242) << QSize(320, 240);
    QTest::newRow("label a little smaller") << QSize(640, 480) << photo << QSize(500, 400) << QSize(640, 480);
    QTest::newRow("label an eighth and less") << QSize(640, 480) << photo << QSize(40, 30) << QSize(80, 60);
    // 633 bytes claiming the options' size: decoded at an eighth, not 8192 x 8192
    QTest::newRow("JPEG claiming 8192x8192") << QSize(8192, 8192) << HostilePictures::jpegClaiming(8192, 8192)
                                             << QSize(1026, 1026) << QSize(1024, 1024);
}

void TestFecPage::previewDecodedAtTheLabelsSize()
{
    QFETCH(QSize, options);
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, label);
    QFETCH(QSize, shown);
    Page page;
    page.options = {options.width(), options.height(), 10, 0};
    page.setOptions();
    page.ui()->showFECInputImage->resize(label); // the window is never shown: no layout resizes it
    QVERIFY(QDir().mkpath(mDir->filePath("photos")));
    QVERIFY(writeFile(mDir->filePath("photos/photo.jpg"), bytes));
    page.load(mDir->filePath("photos"));
    QCOMPARE(page.log().last(), QStringLiteral("->INFO(FEC & LDCH): Load calibration images completed."));
    const QPixmap pixmap = page.ui()->showFECInputImage->pixmap(Qt::ReturnByValue);
    QCOMPARE(pixmap.size(), shown);
}

void TestFecPage::laterChoiceReplacesAnEarlierDecode_data()
{
    // Each photograph by its colour; a grey colour is a one-channel photograph, shown
    // converted; an invalid colour is a photograph whose header passes the load but whose
    // pixels can not be decoded, which the preview refuses with its error line.
    QTest::addColumn<QList<QColor>>("photographs"); // the folder's photographs, in list order
    QTest::addColumn<QList<int>>("choices");        // chosen one after another, the first by the load
    const QColor red(200, 30, 30), blue(30, 30, 200), grey(128, 128, 128), broken;
    QTest::newRow("colour, then broken") << QList<QColor>{red, broken} << QList<int>{0, 1};
    QTest::newRow("broken, then colour") << QList<QColor>{broken, red} << QList<int>{0, 1};
    QTest::newRow("three in a row") << QList<QColor>{red, broken, blue} << QList<int>{0, 1, 2};
    QTest::newRow("back to the first") << QList<QColor>{red, blue} << QList<int>{0, 1, 0};
    QTest::newRow("broken chosen twice") << QList<QColor>{broken, red} << QList<int>{0, 1, 0};
    QTest::newRow("colour, then grey") << QList<QColor>{red, grey} << QList<int>{0, 1};
}

// Choices made while the first photograph still decodes: the label shows only the one
// chosen last, and only its error line (if any) is logged, once.
void TestFecPage::laterChoiceReplacesAnEarlierDecode()
{
    QFETCH(QList<QColor>, photographs);
    QFETCH(QList<int>, choices);
    Page page;
    page.setOptions();
    page.ui()->showFECInputImage->resize(642, 482);
    const QString folder = mDir->filePath("photos");
    QVERIFY(QDir().mkpath(folder));
    for (int i = 0; i < photographs.size(); ++i) {
        const QColor c = photographs.at(i);
        const bool isGrey = c.isValid() && c.red() == c.green() && c.green() == c.blue();
        const cv::Mat picture = isGrey ? cv::Mat(480, 640, CV_8UC1, cv::Scalar(c.red()))
                                       : cv::Mat(480, 640, CV_8UC3, cv::Scalar(c.blue(), c.green(), c.red()));
        const QByteArray bytes = pngBytes(picture);
        // broken: the header and the start of the pixels only
        QVERIFY(writeFile(folder + QString::asprintf("/p%d.png", i), c.isValid() ? bytes : bytes.left(200)));
    }
    page.dialogs.fileNames.enqueue(folder);
    const int before = page.log().size();
    page.ui()->btnFECLoadImages->click(); // chooses the first; its decode is under way
    QVERIFY(page.window->workers().isRunning(int(CalibrationToolZV62x::FecPreviewWorker)));
    for (int i = 1; i < choices.size(); ++i)
        page.ui()->comboFECInputList->setCurrentIndex(choices.at(i));
    QVERIFY(page.previewSettled());

    const QColor last = photographs.at(choices.last());
    QStringList expected{"->INFO(FEC & LDCH): Load calibration images completed."};
    const QImage shown = page.ui()->showFECInputImage->pixmap(Qt::ReturnByValue).toImage();
    if (last.isValid()) {
        QCOMPARE(shown.size(), QSize(640, 480));
        QCOMPARE(shown.pixelColor(320, 240), last);
    } else {
        QVERIFY(shown.isNull());
        expected << "->ERROR(FEC): Calibration image error...";
    }
    QCOMPARE(page.log().mid(before), expected);
}

void TestFecPage::windowGoneWhileADecodeRuns_data()
{
    QTest::addColumn<bool>("closed"); // closed by the user, or destroyed at once
    QTest::addColumn<bool>("secondChoice"); // a second decode waits behind the first
    QTest::newRow("closed") << true << false;
    QTest::newRow("closed with a choice waiting") << true << true;
    QTest::newRow("destroyed") << false << false;
    QTest::newRow("destroyed with a choice waiting") << false << true;
}

// The window asked to close while a preview decodes hides and goes once the decode has
// ended, showing nothing of it and starting no decode waiting behind it; destroyed, it
// waits for the decode (the sanitizers watch that nothing touches it afterwards).
void TestFecPage::windowGoneWhileADecodeRuns()
{
    QFETCH(bool, closed);
    QFETCH(bool, secondChoice);
    Page page;
    page.options = {8192, 8192, 10, 0};
    page.setOptions();
    page.ui()->showFECInputImage->resize(1026, 1026);
    const QString folder = mDir->filePath("photos");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(writeFile(folder + "/a.jpg", HostilePictures::jpegClaiming(8192, 8192)));
    QVERIFY(writeFile(folder + "/b.jpg", HostilePictures::jpegClaiming(8192, 8192)));
    page.dialogs.fileNames.enqueue(folder);
    page.ui()->btnFECLoadImages->click();
    WorkerThreads &workers = page.window->workers();
    QVERIFY(workers.isRunning(int(CalibrationToolZV62x::FecPreviewWorker)));
    if (secondChoice)
        page.ui()->comboFECInputList->setCurrentIndex(1);
    const int before = page.log().size();
    if (!closed) {
        page.window.reset();
        return;
    }
    page.window->show();
    page.window->close();
    QVERIFY(!page.window->isVisible());
    QVERIFY(QTest::qWaitFor([&] { return !workers.anyRunning(); }, 60000));
    QCoreApplication::processEvents();
    QVERIFY(!workers.anyRunning()); // the waiting decode was not started
    QVERIFY(page.ui()->showFECInputImage->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(page.log().size(), before);
    page.window.reset();
}

// Twelve photographs, 9 x 6, 25 mm: corner images, the log in order, both mesh
// folders, the result list, and the save into the IQ file.
void TestFecPage::calibrationOfTwelvePhotographs()
{
    Page page;
    page.setOptions();
    page.setPattern(9, 6, 25);
    copyPhotos(mDir->filePath("photos"), kGoodPhotos);
    page.load(mDir->filePath("photos"));
    page.loadIq(); // before the run: another IQ file would end its record
    page.ui()->spinCorrectLevel->setValue(200);
    page.ui()->showFECInputImage->resize(322, 242); // the labels show 320 x 240
    page.ui()->showFECDetectPointImage->resize(322, 242);
    const int before = page.log().size();
    QVERIFY(page.calibrate());
    CalibrationToolZV62x &w = *page.window;
    auto *ui = page.ui();
    QVERIFY(ui->btnFECSave->isEnabled());
    QVERIFY(bool(w.fecRecord));

    const QStringList lines = page.log().mid(before);
    QCOMPARE(lines.size(), 9);
    QCOMPARE(lines[0], QStringLiteral("->INFO(FEC & LDCH): Start calibration."));
    QCOMPARE(lines[1], QStringLiteral("->INFO(FEC & LDCH): Start dececting checkerboard points..."));
    QCOMPARE(lines[2], QStringLiteral("->INFO(FEC & LDCH): checkerboard points detected complete."));
    QCOMPARE(lines[3], QStringLiteral("->INFO(FEC & LDCH): Start camera calibrate..."));
    const QRegularExpression six(QStringLiteral("^->INFO\\(FEC & LDCH\\) (-?\\d+\\.\\d{20}, ){5}-?\\d+\\.\\d{20}$"));
    QVERIFY2(six.match(lines[4]).hasMatch(), qPrintable(lines[4]));
    QCOMPARE(lines[5], QStringLiteral("->INFO(FEC & LDCH): camera calibrated complete."));
    QCOMPARE(lines[6], QStringLiteral("->INFO(FEC & LDCH): Generate the mesh for different correct levels..."));
    QCOMPARE(lines[7], QStringLiteral("->INFO(FEC & LDCH) LDCH Max Level:%1").arg(w.ldchMaxLevel));
    QCOMPARE(lines[8], QStringLiteral("->INFO(FEC & LDCH): fec calibration completed."));
    // The centre of these photographs lies near (342, 235).
    QVERIFY(std::hypot(w.fecModel[0] - 342.28, w.fecModel[1] - 235.57) < 3);
    QVERIFY(lines[4].startsWith(QStringLiteral("->INFO(FEC & LDCH) ") + QString::asprintf("%.3f", w.fecModel[0]).left(5)));

    const QDir corners(mDir->filePath("result/fec"));
    QCOMPARE(corners.entryList({"*.bmp"}, QDir::Files).size(), 12);
    // The boards are drawn in red into the grey photographs.
    const cv::Mat drawn = cv::imread(corners.filePath("left01.bmp").toStdString(), cv::IMREAD_COLOR);
    QCOMPARE(drawn.size(), cv::Size(640, 480));
    cv::Mat red;
    cv::inRange(drawn, cv::Scalar(0, 0, 200), cv::Scalar(60, 60, 255), red);
    QVERIFY(cv::countNonZero(red) > 500);
    // The meshes are written at the level of the spin box (the LDCH one at most at its maximum).
    QCOMPARE(w.fecCorrectLevel, 200);
    const auto meshLevel = [](const QString &path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray b = f.read(44);
        return b.size() == 44 ? int(quint8(b[40])) | int(quint8(b[41])) << 8 : -1;
    };
    QCOMPARE(meshLevel(mDir->filePath("result/FEC_mesh_photos/fec_mesh.bin")), 200);
    QCOMPARE(meshLevel(mDir->filePath("result/LDCH_mesh_photos/ldch_mesh.bin")), std::min(200, w.ldchMaxLevel));
    QCOMPARE(ui->comboFECDetectPointList->count(), 12);
    // The corner image shown is the run's own picture at the label's size: the file is
    // not decoded again on this thread (a scrambled file still shows the run's picture).
    ui->comboFECDetectPointList->setCurrentIndex(3);
    const QString fourth = corners.filePath(ui->comboFECDetectPointList->currentText() + ".bmp");
    cv::Mat expected;
    cv::resize(cv::imread(fourth.toStdString(), cv::IMREAD_COLOR), expected, cv::Size(320, 240), 0, 0, cv::INTER_AREA);
    cv::cvtColor(expected, expected, cv::COLOR_BGR2RGB);
    const auto shownMatches = [&] {
        const QImage shown = ui->showFECDetectPointImage->pixmap(Qt::ReturnByValue).toImage().convertToFormat(
            QImage::Format_RGB888);
        if (shown.size() != QSize(320, 240))
            return false;
        for (int y = 0; y < 240; ++y)
            if (std::memcmp(shown.constScanLine(y), expected.ptr(y), 320 * 3) != 0)
                return false;
        return true;
    };
    QVERIFY(shownMatches());
    QVERIFY(writeFile(fourth, QByteArray("BM scrambled")));
    ui->comboFECDetectPointList->setCurrentIndex(0);
    ui->comboFECDetectPointList->setCurrentIndex(3);
    QVERIFY(shownMatches());

    // Save: "/aldch/param" of the loaded IQ file.
    QVERIFY(w.isIqLoaded());
    const QString saved = mDir->filePath("saved.json");
    page.dialogs.fileNames.enqueue(saved);
    ui->btnFECSave->click();
    QCOMPARE(page.log().last(), QStringLiteral("->INFO(FEC & LDCH): save successfully."));
    const QJsonObject ldch = savedLdch(saved);
    QCOMPARE(ldch.value("meshfile").toString(), QStringLiteral("LDCH_mesh_photos"));
    QCOMPARE(ldch.value("correct_level").toInt(), 200);
    QCOMPARE(ldch.value("correct_level_max").toInt(), w.ldchMaxLevel);
    QCOMPARE(ldch.value("light_center").toArray().at(0).toDouble(), w.fecModel[0]);
    QCOMPARE(ldch.value("coefficient").toArray().at(3).toDouble(), w.fecModel[5]);

    // The corner images go with the window, removed on the application's pool; the one
    // rewritten above is no longer what the window wrote, and stays.
    page.window.reset();
    QCoreApplication::processEvents();
    QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
    QCOMPARE(corners.entryList({"*.bmp"}, QDir::Files), QStringList{QFileInfo(fourth).fileName()});
}

void TestFecPage::badPhotographEndsTheRun()
{
    Page page;
    page.setOptions();
    page.setPattern(9, 6, 25);
    copyPhotos(mDir->filePath("photos"), {1, 2, 3});
    page.load(mDir->filePath("photos"));
    QVERIFY(page.calibrate());
    const QString last = page.fecLines().last();
    QCOMPARE(last, QStringLiteral("->ERROR(FEC & LDCH): ") + page.window->fecImagePaths.at(1)
                       + QStringLiteral(" detect points failure!!!"));
    QVERIFY(QFile::exists(mDir->filePath("result/fec/left01.bmp")));
    QVERIFY(!QFile::exists(mDir->filePath("result/fec/left03.bmp")));
    QVERIFY(!QFileInfo::exists(mDir->filePath("result/FEC_mesh_photos")));
    QVERIFY(!QFileInfo::exists(mDir->filePath("result/LDCH_mesh_photos")));
    QVERIFY(!bool(page.window->fecRecord));
    QCOMPARE(page.window->fecModel[0], 0.0);
    QVERIFY(page.ui()->btnFECCalibrate->isEnabled());
    QVERIFY(page.ui()->btnFECSave->isEnabled());
}

void TestFecPage::wrongResolution_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("options");
    QTest::addColumn<QString>("decoded"); // the size the refusal names
    QTest::newRow("another size") << jpegBytes(colourPicture(64, 48)) << QSize(1920, 1080) << "64x48";
    // stored 48 x 64, tagged to be turned a quarter into the options' size
    QTest::newRow("JPEG stored in the other orientation, its EXIF tag turning it")
        << withOrientation(jpegBytes(colourPicture(48, 64)), 6) << QSize(64, 48) << "48x64";
    QTest::newRow("PNG stored in the other orientation, its eXIf tag turning it")
        << pngWithOrientation(pngBytes(colourPicture(48, 64)), 5) << QSize(64, 48) << "48x64";
}

// The page refuses such a photograph at load; a run given one (its file replaced after
// the load) still checks the size it decodes, the stored one, and its refusal names the
// photograph.
void TestFecPage::wrongResolution()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, options);
    QFETCH(QString, decoded);
    FecLdchInputs in;
    in.paths = QStringList{mDir->filePath(bytes.startsWith("\x89PNG") ? "photo.png" : "photo.jpg")};
    QVERIFY(writeFile(in.paths.first(), bytes));
    in.names = QStringList{"photo"};
    in.horizontal = 9;
    in.vertical = 6;
    in.width = options.width();
    in.height = options.height();
    in.cornerFolder = mDir->filePath("corners");
    in.fecMeshFolder = mDir->filePath("fec/");
    in.ldchMeshFolder = mDir->filePath("ldch/");
    QStringList lines;
    FecLdchReport report;
    report.log = [&](const QString &line) { lines << line; };
    const FecLdchResult result = runFecLdch(in, FecLdchLibraries::standard(), report, StopToken());
    QVERIFY(!result.ok);
    QCOMPARE(lines.last(), QStringLiteral("->ERROR(FEC & LDCH): %1 is %2, the raw options are %3x%4.")
                               .arg(in.paths.first(), decoded)
                               .arg(options.width())
                               .arg(options.height()));
}

void TestFecPage::photographTurnedByItsOrientationTagIsMeasuredAsStored_data()
{
    QTest::addColumn<bool>("png"); // else JPEG
    QTest::addColumn<int>("orientation");
    for (int orientation = 2; orientation <= 8; ++orientation) {
        QTest::addRow("JPEG, EXIF orientation %d", orientation) << false << orientation;
        QTest::addRow("PNG, eXIf orientation %d", orientation) << true << orientation;
    }
}

// A photograph whose tag asks for a flip or a turn (2 to 4 keep its size, 5 to 8 would
// swap its sides) is measured as stored, the sensor's geometry: the detector gets exactly
// the pixels of the same file without its tag, and the corner image is drawn over them.
void TestFecPage::photographTurnedByItsOrientationTagIsMeasuredAsStored()
{
    QFETCH(bool, png);
    QFETCH(int, orientation);
    const cv::Mat picture = colourPicture(64, 48);
    const QByteArray plain = png ? pngBytes(picture) : jpegBytes(picture);
    const cv::Mat stored =
        cv::imdecode(cv::Mat(1, plain.size(), CV_8U, const_cast<char *>(plain.constData())), cv::IMREAD_COLOR);
    QCOMPARE(stored.size(), cv::Size(64, 48));
    FecLdchInputs in;
    in.paths = QStringList{mDir->filePath(png ? "photo.png" : "photo.jpg")};
    QVERIFY(writeFile(in.paths.first(),
                      png ? pngWithOrientation(plain, orientation) : withOrientation(plain, orientation)));
    in.names = QStringList{"photo"};
    in.horizontal = 3;
    in.vertical = 3;
    in.width = 64;
    in.height = 48;
    in.cornerFolder = mDir->filePath("corners");
    in.fecMeshFolder = mDir->filePath("fec/");
    in.ldchMeshFolder = mDir->filePath("ldch/");
    // The corners "found": a 3 x 3 grid in the picture's upper left part.
    std::vector<double> points;
    for (int i = 0; i < 9; ++i) {
        points.push_back(8 + 12 * (i % 3));
        points.push_back(6 + 10 * (i / 3));
    }
    cv::Mat measured;
    FecLdchLibraries lib;
    lib.detect = [&](const cv::Mat &image, int, int, int, double *out, int *status, const StopCheck &) {
        measured = image.clone();
        std::copy(points.begin(), points.end(), out);
        *status = 1;
    };
    lib.calibrate = [](int, int, double **, double **, int, int, double *o) {
        std::fill(o, o + 9, 1.0);
        return 0;
    };
    lib.fecMesh = [](const double *, int, int, int, int, int, const char *) { return 0; };
    lib.ldchMesh = [](const double *, int, int, int, int *maxLevel, const char *) {
        *maxLevel = 200;
        return 0;
    };
    QStringList lines;
    FecLdchReport report;
    report.log = [&](const QString &line) { lines << line; };
    QVERIFY2(runFecLdch(in, lib, report, StopToken()).ok, qPrintable(lines.join('\n')));
    QCOMPARE(measured.size(), stored.size());
    QCOMPARE(cv::norm(measured, stored, cv::NORM_INF), 0.0);
    cv::Mat drawn = stored.clone();
    drawDetectedBoards(drawn.data, drawn.cols, drawn.rows, 3, 3, 1, points.data(), 1);
    const cv::Mat corner = cv::imread((in.cornerFolder + "/photo.bmp").toStdString(), cv::IMREAD_COLOR);
    QCOMPARE(corner.size(), drawn.size());
    QCOMPARE(cv::norm(corner, drawn, cv::NORM_INF), 0.0);
}

void TestFecPage::photographTaggedToTurnIsLoadedAndShownAsStored_data()
{
    QTest::addColumn<bool>("png"); // else JPEG
    QTest::addColumn<int>("orientation");
    QTest::newRow("JPEG, EXIF half a turn (3)") << false << 3;
    QTest::newRow("JPEG, EXIF a quarter turn (6)") << false << 6;
    QTest::newRow("PNG, eXIf half a turn (3)") << true << 3;
    QTest::newRow("PNG, eXIf a quarter turn (6)") << true << 6;
}

// A photograph stored at the options' size joins the list whatever its tag says, and
// the preview shows it as the run measures it: each quarter of the picture where it is
// stored.
void TestFecPage::photographTaggedToTurnIsLoadedAndShownAsStored()
{
    QFETCH(bool, png);
    QFETCH(int, orientation);
    Page page;
    page.setOptions(); // 640 x 480
    page.ui()->showFECInputImage->resize(642, 482);
    const QColor colours[4] = {QColor(200, 30, 30), QColor(30, 200, 30), QColor(30, 30, 200), QColor(230, 230, 230)};
    cv::Mat picture(480, 640, CV_8UC3);
    for (int q = 0; q < 4; ++q)
        picture(cv::Rect(320 * (q % 2), 240 * (q / 2), 320, 240))
            .setTo(cv::Scalar(colours[q].blue(), colours[q].green(), colours[q].red()));
    const QString folder = mDir->filePath("photos");
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + (png ? "/photo.png" : "/photo.jpg");
    QVERIFY(writeFile(path, png ? pngWithOrientation(pngBytes(picture), orientation)
                                : withOrientation(jpegBytes(picture), orientation)));
    const int before = page.log().size();
    page.load(folder);
    QCOMPARE(page.log().mid(before), QStringList{"->INFO(FEC & LDCH): Load calibration images completed."});
    QCOMPARE(page.window->fecImagePaths, QStringList{path});
    const QImage shown = page.ui()->showFECInputImage->pixmap(Qt::ReturnByValue).toImage();
    QCOMPARE(shown.size(), QSize(640, 480));
    constexpr int kJpegTolerance = 8; // per channel, in the middle of a flat quarter
    for (int q = 0; q < 4; ++q) {
        const QColor seen = shown.pixelColor(160 + 320 * (q % 2), 120 + 240 * (q / 2));
        QVERIFY2(qAbs(seen.red() - colours[q].red()) <= kJpegTolerance
                     && qAbs(seen.green() - colours[q].green()) <= kJpegTolerance
                     && qAbs(seen.blue() - colours[q].blue()) <= kJpegTolerance,
                 qPrintable(QStringLiteral("quarter %1: %2, stored %3").arg(q).arg(seen.name(), colours[q].name())));
    }
}

// Four sample boards at half size, two as JPEG and two as PNG files, each tagged to be
// turned half a turn (orientation 3, which keeps the size): the run measures them as
// stored, and Save writes the light centre that the untagged files give.
void TestFecPage::boardsTaggedToTurnHalfATurnKeepTheirCentre()
{
    // The centre the same files give without their tags, and how far a run may land from
    // it. Measured turned, they give (150.92, 121.51).
    const QPointF kCentre(168.077, 117.487);
    constexpr double kCentreTolerance = 1.0; // pixels
    constexpr int kHalfATurn = 3;
    Page page;
    const QString iq = mDir->filePath("iq.json");
    QVERIFY(QFile::copy(repo("config/iq/zs2210_isp21.json"), iq));
    QFile::setPermissions(iq, QFile::ReadOwner | QFile::WriteOwner);
    page.dialogs.fileNames.enqueue(iq);
    page.ui()->actionLoad_IQ_File->trigger();
    QVERIFY(page.window->isIqLoaded());
    page.options = kHalfOptions;
    page.setOptions();
    page.setPattern(9, 6, 25);
    const QString folder = mDir->filePath("photos");
    copyPhotos(folder, kFewPhotos, kHalf);
    for (int i = 0; i < kFewPhotos.size(); ++i) {
        const QString png = folder + QString::asprintf("/left%02d.png", kFewPhotos.at(i));
        const QByteArray plain = fileBytes(png);
        QVERIFY(!plain.isEmpty());
        if (i < 2) {
            const cv::Mat grey = cv::imread(png.toStdString(), cv::IMREAD_GRAYSCALE);
            QVERIFY(QFile::remove(png));
            QVERIFY(writeFile(QString(png).replace(".png", ".jpg"), withOrientation(jpegBytes(grey), kHalfATurn)));
        } else {
            QVERIFY(writeFile(png, pngWithOrientation(plain, kHalfATurn)));
        }
    }
    page.load(folder);
    QCOMPARE(page.window->fecImagePaths.size(), 4);
    QVERIFY(page.calibrate());
    QCOMPARE(page.fecLines().last(), QStringLiteral("->INFO(FEC & LDCH): fec calibration completed."));

    page.dialogs.fileNames.enqueue(iq);
    page.ui()->btnFECSave->click();
    QCOMPARE(page.log().last(), QStringLiteral("->INFO(FEC & LDCH): save successfully."));
    const QJsonArray centre = savedLdch(iq).value("light_center").toArray();
    QCOMPARE(centre.size(), 2);
    const double off = std::hypot(centre.at(0).toDouble() - kCentre.x(), centre.at(1).toDouble() - kCentre.y());
    QVERIFY2(off <= kCentreTolerance,
             qPrintable(QStringLiteral("centre (%1, %2)").arg(centre.at(0).toDouble()).arg(centre.at(1).toDouble())));
}

void TestFecPage::emptyOrZeroSquareSizeIsRefused_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("refused");
    QTest::newRow("empty") << "" << true;
    QTest::newRow("0") << "0" << true;
    QTest::newRow("000") << "000" << true;
    QTest::newRow("1") << "1" << false;
}

// Calibrate without a square size to measure by starts nothing: one line names the
// field, the buttons stay and so does the result held from before. 1 mm starts a run.
void TestFecPage::emptyOrZeroSquareSizeIsRefused()
{
    QFETCH(QString, typed);
    QFETCH(bool, refused);
    Page page;
    page.options = {64, 48, 10, 0};
    page.setOptions();
    QVERIFY(QDir().mkpath(mDir->filePath("photos")));
    QVERIFY(writeFile(mDir->filePath("photos/plain.png"), pngBytes(colourPicture(64, 48))));
    page.load(mDir->filePath("photos"));
    FecLdchRecord earlier;
    earlier.meshSuffix = QStringLiteral("earlier");
    earlier.squareSize = 30;
    page.window->fecRecord.set(std::make_shared<const FecLdchRecord>(earlier));
    const FecLdchRecord *held = page.window->fecRecord.get();
    QLineEdit *field = page.ui()->editSquareSize;
    field->clear();
    QTest::keyClicks(field, typed);
    QCOMPARE(field->text(), typed);
    const int before = page.log().size();
    page.ui()->btnFECCalibrate->click();
    if (!refused) {
        QVERIFY(!page.ui()->btnFECCalibrate->isEnabled());
        QVERIFY(QTest::qWaitFor([&] { return page.runEnded(); }, 120000));
        QCOMPARE(page.log().at(before), QStringLiteral("->INFO(FEC & LDCH): Start calibration."));
        QVERIFY(!bool(page.window->fecRecord)); // the photograph holds no board
        return;
    }
    QCOMPARE(page.log().mid(before),
             QStringList{"->INFO(FEC & LDCH): Please enter the square size (1 - 100 mm)!"});
    QVERIFY(!page.window->workers().anyRunning());
    QVERIFY(page.ui()->btnFECCalibrate->isEnabled());
    QVERIFY(page.ui()->btnFECSave->isEnabled());
    QVERIFY(page.window->fecRecord.get() == held);
    QVERIFY(!QFileInfo::exists(page.window->fecFolder));
}

void TestFecPage::wrongBoardCount()
{
    Page page;
    page.setOptions();
    page.setPattern(9, 6, 25);
    page.ui()->comboFecBoardNum->setCurrentIndex(1);
    copyPhotos(mDir->filePath("photos"), {1});
    page.load(mDir->filePath("photos"));
    QVERIFY(page.calibrate());
    QCOMPARE(page.fecLines().last(), QStringLiteral("->ERROR(FEC & LDCH): ") + page.window->fecImagePaths.at(0)
                                         + QStringLiteral(" detected ChessBoard number is not equal setting number!!!"));
}

void TestFecPage::saveBeforeARunIsRefused()
{
    Page page;
    page.ui()->btnFECSave->click();
    QCOMPARE(page.log().last(), QStringLiteral("->INFO(FEC & LDCH): Please load IQ file at first."));
    page.loadIq();
    page.setOptions();
    copyPhotos(mDir->filePath("photos"), {1});
    page.load(mDir->filePath("photos")); // a folder picked, nothing calibrated
    page.ui()->btnFECSave->click();
    QCOMPARE(page.log().last(), QStringLiteral("->INFO(FEC & LDCH): Please calibrate the FEC parameter!"));
    QVERIFY(page.dialogs.fileNames.isEmpty());
    page.ui()->btnFECCalibrate->click();
    QVERIFY(page.window->fecImagePaths.size() == 1);
    QVERIFY(QTest::qWaitFor([&] { return page.ui()->btnFECCalibrate->isEnabled(); }, 60000));
}

void TestFecPage::longMeshNameIsRefused()
{
    Page page;
    page.loadIq();
    FecLdchRecord record;
    record.meshSuffix = QString(250, QLatin1Char('m'));
    page.window->fecRecord.set(std::make_shared<const FecLdchRecord>(record));
    page.ui()->btnFECSave->click();
    QCOMPARE(page.log().last(), QStringLiteral("->ERROR(FEC & LDCH): The mesh name is too long!"));
    QVERIFY(page.dialogs.fileNames.isEmpty());
}

// The IQ file's LDCH coefficients 1000000020 and 1.00000001 (double-precision members):
// a Save of a result of 1000000000 and 1 wrote the file's numbers under "save
// successfully.", as if the values had been rounded to single precision. The result is
// written as it is; the coefficients it did not change keep the file's numbers.
void TestFecPage::coefficientsSetCloseToTheFilesSavedAsTheFileHeldThem()
{
    const QString iq = mDir->filePath("iq.json");
    QByteArray bytes = fileBytes(repo("config/iq/zs2210_isp21.json"));
    const QByteArray sample = "[1082.637, -0.00051362, 6.5419e-08, -3.1874e-11]";
    QVERIFY(bytes.contains(sample));
    QVERIFY(writeFile(iq, bytes.replace(sample, "[1000000020, 1.00000001, 6.5419e-08, -3.1874e-11]")));
    Page page;
    page.dialogs.fileNames.enqueue(iq);
    page.ui()->actionLoad_IQ_File->trigger();
    QVERIFY(page.window->isIqLoaded());
    FecLdchRecord record;
    record.meshSuffix = QStringLiteral("photos");
    record.level = 200;
    record.maxLevel = 230;
    const double model[6] = {963.25, 538.5, 1e9, 1, 6.5419e-08, -3.1874e-11};
    std::copy(model, model + 6, record.model);
    page.window->fecRecord.set(std::make_shared<const FecLdchRecord>(record));
    const QString saved = mDir->filePath("saved.json");
    page.dialogs.fileNames.enqueue(saved);
    page.ui()->btnFECSave->click();
    QCOMPARE(page.log().last(), QStringLiteral("->INFO(FEC & LDCH): save successfully."));
    const QJsonObject ldch = savedLdch(saved);
    const QJsonArray centre = ldch.value("light_center").toArray();
    const QJsonArray coefficients = ldch.value("coefficient").toArray();
    QCOMPARE(centre.size(), 2);
    QCOMPARE(coefficients.size(), 4);
    for (int i = 0; i < 6; ++i) {
        const double written = i < 2 ? centre.at(i).toDouble() : coefficients.at(i - 2).toDouble();
        QVERIFY2(written == model[i], qPrintable(QString::asprintf("%d: %.17g", i, written)));
    }
}

// The window asked to close during a run goes once the worker has ended.
void TestFecPage::closingDuringARun()
{
    Page page;
    page.setOptions();
    page.setPattern(9, 6, 25);
    copyPhotos(mDir->filePath("photos"), kGoodPhotos);
    page.load(mDir->filePath("photos"));
    page.ui()->btnFECCalibrate->click();
    QVERIFY(page.window->workers().isRunning(CalibrationToolZV62x::FecCalibWorker));
    page.window->close();
    QVERIFY(QTest::qWaitFor([&] { return !page.window->workers().anyRunning(); }, 60000));
    QCoreApplication::processEvents();
    page.window.reset();
}

void TestFecPage::closeAfterARunRemovesCornerImagesOffTheGuiThread_data()
{
    QTest::addColumn<bool>("othersFile"); // another window's file beside the corner images
    QTest::addColumn<bool>("replaced");   // another writer put a new file at one corner image's name
    QTest::newRow("the corner images alone") << false << false;
    QTest::newRow("beside another window's file") << true << false;
    QTest::newRow("one replaced by another writer's file") << false << true;
}

// Closing the window after a run held the GUI thread while it removed the corner images
// (201 MB each for photographs of 8192 x 8192): they go on the application's pool once
// the window has gone. With the pool held the window goes and leaves every corner image;
// once the pool is free the window's own go. A file another writer put at a corner
// image's name since is not the window's and stays. The folder stays too, even empty:
// another window's run in the same working folder may be writing into it.
void TestFecPage::closeAfterARunRemovesCornerImagesOffTheGuiThread()
{
    QFETCH(bool, othersFile);
    QFETCH(bool, replaced);
    Page page;
    page.options = kHalfOptions;
    page.setOptions();
    page.setPattern(9, 6, 25);
    copyPhotos(mDir->filePath("photos"), kFewPhotos, kHalf);
    page.load(mDir->filePath("photos"));
    QVERIFY(page.calibrate());
    const QString corners = mDir->filePath("result/fec");
    QStringList expected = QDir(corners).entryList({"*.bmp"}, QDir::Files);
    QCOMPARE(expected.size(), kFewPhotos.size());
    QStringList left; // what is there once the window's own files went
    if (othersFile) {
        QVERIFY(writeFile(corners + "/other.bmp", "another window's"));
        expected << "other.bmp";
        expected.sort();
        left << "other.bmp";
    }
    if (replaced) {
        // The same name, a new file: written beside it and renamed into place.
        QVERIFY(writeFile(corners + "/theirs.tmp", "another writer's"));
        QVERIFY(std::rename(QFile::encodeName(corners + "/theirs.tmp").constData(),
                            QFile::encodeName(corners + "/" + expected.first()).constData())
                == 0);
        left << expected.first();
    }
    page.window->show();
    {
        // The window's clearing-away is handed to the pool only after the turn in which
        // the window goes: what the pool holds then, a clear() drops (and a task dropped
        // so would remove the files here, on this thread).
        HeldPool pool;
        QVERIFY(pool.held());
        QVERIFY(page.window->close());
        page.window.reset();
        QThreadPool::globalInstance()->clear();
        QCOMPARE(QDir(corners).entryList({"*.bmp"}, QDir::Files), expected);
    }
    QTRY_COMPARE_WITH_TIMEOUT(QDir(corners).entryList(QDir::Files), left, 60000);
    QVERIFY(QThreadPool::globalInstance()->waitForDone(60000)); // the removal has ended
    QVERIFY(QFileInfo(corners).isDir());
    QCOMPARE(QDir(corners).entryList(QDir::Files | QDir::Hidden), left); // nothing left aside either
    if (replaced)
        QCOMPARE(fileBytes(corners + "/" + left.last()), QByteArray("another writer's"));
}

// Two windows in one working folder: window A ran and was closed, then window B ran on
// photographs of the same names. A's clearing-away, on the pool after A, removed B's
// corner images (B's list then showed nothing), and the result/fec folder with them even
// as B's run wrote into it. A's clearing-away now waits, with the pool held, till B's run
// has ended and then takes nothing of B's.
void TestFecPage::cornerImagesOfALaterWindowInTheSameFolderSurviveAnEarlierWindowsClearingAway()
{
    const QString photos = mDir->filePath("photos");
    copyPhotos(photos, kFewPhotos, kHalf);
    const QString corners = mDir->filePath("result/fec");
    Page a;
    a.options = kHalfOptions;
    a.setOptions();
    a.setPattern(9, 6, 25);
    a.load(photos);
    QVERIFY(a.calibrate());
    QCOMPARE(QDir(corners).entryList({"*.bmp"}, QDir::Files).size(), kFewPhotos.size());
    Page b;
    b.options = kHalfOptions;
    b.setOptions();
    b.setPattern(9, 6, 25);
    b.load(photos);
    QStringList names;
    QVector<FileIdentity> written;
    {
        HeldPool pool;
        QVERIFY(pool.held());
        a.window.reset();
        QCoreApplication::processEvents(); // A's clearing-away is handed to the pool, which waits
        QVERIFY(b.calibrate());
        names = QDir(corners).entryList({"*.bmp"}, QDir::Files);
        QCOMPARE(names.size(), kFewPhotos.size());
        for (const QString &name : qAsConst(names))
            written << fileIdentity(corners + "/" + name);
    }
    QVERIFY(QThreadPool::globalInstance()->waitForDone(60000)); // A's clearing-away has ended
    QVERIFY(QFileInfo(corners).isDir());
    QCOMPARE(QDir(corners).entryList({"*.bmp"}, QDir::Files), names);
    for (int i = 0; i < names.size(); ++i)
        QVERIFY2(fileIdentity(corners + "/" + names.at(i)) == written.at(i), qPrintable(names.at(i)));
    QVERIFY(b.fecLines().filter("save failure").isEmpty());
    // B's list shows B's picture.
    QCOMPARE(b.ui()->comboFECDetectPointList->count(), kFewPhotos.size());
    b.ui()->showFECDetectPointImage->clear();
    b.ui()->comboFECDetectPointList->setCurrentIndex(1);
    QVERIFY(!b.ui()->showFECDetectPointImage->pixmap(Qt::ReturnByValue).isNull());
}

void TestFecPage::cornerImageReplacedBeforeTheWindowTookItWasRemovedAtClose_data()
{
    QTest::addColumn<bool>("inPlace"); // another writer's bytes written into the file, not a new file
    QTest::newRow("a new file of the same bytes") << false;
    QTest::newRow("other bytes in the file under its identity") << true;
}

// The identity of a corner image is the one the run took as it wrote the file, and so is
// the digest of its bytes. Taken again when the window took the run's item (on a later
// turn of the event loop), they were those of whatever file was at the name by then: a
// file another writer put there in between, here a copy of the same bytes (another
// window's run on the same photographs), or its bytes written into the file where every
// field of the identity stays (a file system with one-second times), was removed when
// the window went.
void TestFecPage::cornerImageReplacedBeforeTheWindowTookItWasRemovedAtClose()
{
    QFETCH(bool, inPlace);
    Page page;
    page.options = kHalfOptions;
    page.setOptions();
    page.setPattern(9, 6, 25);
    copyPhotos(mDir->filePath("photos"), kFewPhotos, kHalf);
    page.load(mDir->filePath("photos"));
    page.ui()->btnFECCalibrate->click();
    // The run ends with the event loop not turning: none of its corner images is taken yet.
    QVERIFY(page.window->workers().waitAll(300000));
    QCOMPARE(page.ui()->comboFECDetectPointList->count(), 0);
    const QString corners = mDir->filePath("result/fec");
    const QStringList names = QDir(corners).entryList({"*.bmp"}, QDir::Files);
    QCOMPARE(names.size(), kFewPhotos.size());
    const QString replaced = corners + "/" + names.first();
    QByteArray bytes = fileBytes(replaced);
    if (inPlace) {
        // The last pixels of the picture, another's.
        for (int i = bytes.size() - 16; i < bytes.size(); ++i)
            bytes[i] = char(~bytes.at(i));
        QVERIFY(rewriteInPlaceKeepingItsIdentity(replaced, bytes));
    } else {
        QVERIFY(writeFile(corners + "/theirs.tmp", bytes));
        QVERIFY(std::rename(QFile::encodeName(corners + "/theirs.tmp").constData(),
                            QFile::encodeName(replaced).constData())
                == 0);
    }
    const FileIdentity theirs = fileIdentity(replaced);
    QVERIFY(QTest::qWaitFor([&] { return page.runEnded(); }, 60000));
    QCOMPARE(page.ui()->comboFECDetectPointList->count(), kFewPhotos.size());
    page.window.reset();
    QCoreApplication::processEvents();
    QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
    QCOMPARE(QDir(corners).entryList(QDir::Files | QDir::Hidden), QStringList{names.first()});
    QVERIFY(fileIdentity(replaced) == theirs);
    QCOMPARE(fileBytes(replaced), bytes);
}

// Picking a result whose corner image another window's close took, or that was deleted by
// hand, left the picture of the result before showing and said nothing. Now the label is
// empty and the log says which file is missing.
void TestFecPage::pickingAResultWhoseCornerImageIsGoneShowedNothingAndSaidNothing()
{
    Page page;
    page.options = kHalfOptions;
    page.setOptions();
    page.setPattern(9, 6, 25);
    copyPhotos(mDir->filePath("photos"), kFewPhotos, kHalf);
    page.load(mDir->filePath("photos"));
    QVERIFY(page.calibrate());
    auto *ui = page.ui();
    QCOMPARE(ui->comboFECDetectPointList->count(), kFewPhotos.size());
    ui->comboFECDetectPointList->setCurrentIndex(0);
    QVERIFY(!ui->showFECDetectPointImage->pixmap(Qt::ReturnByValue).isNull());
    const QString gone = page.window->fecFolder + "/" + ui->comboFECDetectPointList->itemText(2) + ".bmp";
    QVERIFY(QFile::remove(gone));
    const int before = page.log().size();
    ui->comboFECDetectPointList->setCurrentIndex(2);
    QVERIFY(ui->showFECDetectPointImage->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(page.log().mid(before),
             QStringList{QStringLiteral("->WARNING(FEC & LDCH): The corner image ") + gone
                         + QStringLiteral(" is no longer there.")});
    // A result whose corner image is there shows it again, and says nothing.
    ui->comboFECDetectPointList->setCurrentIndex(1);
    QVERIFY(!ui->showFECDetectPointImage->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(page.log().size(), before + 1);
}

// A result whose corner image the run could not write (a folder in its place) has no
// picture: picking it left the picture of the result picked before showing, as if it
// were this one's. Now the label is empty; the run's error line named the file.
void TestFecPage::resultWithoutACornerImageShowedThePictureOfTheResultBefore()
{
    Page page;
    page.options = kHalfOptions;
    page.setOptions();
    page.setPattern(9, 6, 25);
    copyPhotos(mDir->filePath("photos"), kFewPhotos, kHalf);
    page.load(mDir->filePath("photos"));
    const QString blocked = page.window->fecFolder + QStringLiteral("/left04.bmp");
    QVERIFY(QDir().mkpath(blocked));
    QVERIFY(page.calibrate());
    QVERIFY(page.log().contains(QStringLiteral("->ERROR(FEC & LDCH): ") + blocked + QStringLiteral(" save failure!!!")));
    auto *ui = page.ui();
    QCOMPARE(ui->comboFECDetectPointList->count(), kFewPhotos.size());
    QCOMPARE(ui->comboFECDetectPointList->itemText(2), QStringLiteral("left04"));
    ui->comboFECDetectPointList->setCurrentIndex(1);
    QVERIFY(!ui->showFECDetectPointImage->pixmap(Qt::ReturnByValue).isNull());
    ui->comboFECDetectPointList->setCurrentIndex(2);
    QVERIFY(ui->showFECDetectPointImage->pixmap(Qt::ReturnByValue).isNull());
    // The next result with a corner image shows its own again.
    ui->comboFECDetectPointList->setCurrentIndex(3);
    QVERIFY(!ui->showFECDetectPointImage->pixmap(Qt::ReturnByValue).isNull());
}

// A close during a run stops it; close() returns at once, the worker still running, and
// the window goes only once the worker has ended. The corner images the run wrote before
// the stop go with the window (their folder stays), and the run makes no meshes.
void TestFecPage::closeDuringARunGoesWithoutWaitingAndLeavesNoCornerImage()
{
    Page page;
    page.setOptions();
    page.setPattern(9, 6, 25);
    copyPhotos(mDir->filePath("photos"), kGoodPhotos);
    page.load(mDir->filePath("photos"));
    QPointer<CalibrationToolZV62x> window(page.window.release());
    QSignalSpy ended(&window->workers(), &WorkerThreads::finished);
    bool goneAfterTheRun = false;
    connect(window, &QObject::destroyed, this, [&] {
        goneAfterTheRun = ended.count() == 1 && ended.first().first().toInt() == CalibrationToolZV62x::FecCalibWorker;
    });
    const auto deleteLeftWindow = qScopeGuard([&window] { delete window; }); // before what the slot reads goes
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    window->form()->btnFECCalibrate->click();
    const QString corners = mDir->filePath("result/fec");
    // The first corner image is written: eleven photographs are left to the run.
    QTRY_VERIFY_WITH_TIMEOUT(!QDir(corners).entryList({"*.bmp"}, QDir::Files).isEmpty(), 120000);
    QVERIFY(window->workers().isRunning(CalibrationToolZV62x::FecCalibWorker));
    QVERIFY(!window->close()); // hidden for now
    QVERIFY(window->isHidden());
    QVERIFY(window->workers().isRunning(CalibrationToolZV62x::FecCalibWorker));
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), 120000);
    QVERIFY(goneAfterTheRun);
    // The clearing-away is handed to the pool once the window has gone, then done there.
    // The folder stays: another window's run in the same working folder may write into it.
    QCoreApplication::processEvents();
    QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
    QVERIFY(QFileInfo(corners).isDir());
    QCOMPARE(QDir(corners).entryList(QDir::Files | QDir::Hidden), QStringList());
    QVERIFY(!QFileInfo::exists(mDir->filePath("result/FEC_mesh_photos")));
    QVERIFY(!QFileInfo::exists(mDir->filePath("result/LDCH_mesh_photos")));
}

// A run started from code before the page was ever used ends with a logged error, not a crash.
void TestFecPage::runStartedBeforeAnyPhotographIsLoaded()
{
    Page page;
    QSignalSpy ended(&page.window->workers(), &WorkerThreads::finished);
    QVERIFY(page.window->startFecCalibThread());
    QVERIFY(ended.wait(60000));
    QCOMPARE(ended.first().first().toInt(), int(CalibrationToolZV62x::FecCalibWorker));
    QCOMPARE(page.fecLines().last(), QStringLiteral("->ERROR(FEC & LDCH): Invalid chessboard setting!!!"));
    QVERIFY(!bool(page.window->fecRecord));
}

void TestFecPage::folderThatCanNotBeMade()
{
    Page page;
    page.setOptions();
    page.setPattern(9, 6, 25);
    copyPhotos(mDir->filePath("photos"), {1});
    page.load(mDir->filePath("photos"));
    QFile blocker(mDir->filePath("result/fec")); // a file where the folder should be
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QVERIFY(page.calibrate());
    QCOMPARE(page.fecLines().last(), QStringLiteral("->ERROR(FEC & LDCH): Can not create folder ") + page.window->fecFolder);
    QVERIFY(!bool(page.window->fecRecord));
}

// The run goes on after a corner image that can not be written, and says so.
void TestFecPage::cornerImageThatCanNotBeWritten()
{
    FecLdchInputs in;
    copyPhotos(mDir->filePath("photos"), {1});
    in.paths = QStringList{mDir->filePath("photos/left01.jpg")};
    in.names = QStringList{"left01"};
    in.horizontal = 9;
    in.vertical = 6;
    in.squareSize = 25;
    in.width = 640;
    in.height = 480;
    in.cornerFolder = mDir->filePath("corners");
    in.fecMeshFolder = mDir->filePath("fec/");
    in.ldchMeshFolder = mDir->filePath("ldch/");
    QDir().mkpath(in.cornerFolder + "/left01.bmp"); // a folder in the image's place
    FecLdchLibraries lib = FecLdchLibraries::standard();
    lib.calibrate = [](int, int, double **, double **, int boards, int n, double *o) {
        if (boards != 1 || n != 54)
            return 1;
        const double model[9] = {320, 240, 0.1, 0, 0, 0, 500, 500, 0};
        std::copy(model, model + 9, o);
        return 0;
    };
    QStringList lines;
    FecLdchReport report;
    report.log = [&](const QString &line) { lines << line; };
    const FecLdchResult result = runFecLdch(in, lib, report, StopToken());
    QVERIFY(lines.contains(QStringLiteral("->ERROR(FEC & LDCH): ") + in.cornerFolder + QStringLiteral("/left01.bmp save failure!!!")));
    QVERIFY(result.ok);
    QCOMPARE(result.model[0], 320.0);
    QCOMPARE(result.maxLevel, 255);
    QCOMPARE(lines.last(), QStringLiteral("->INFO(FEC & LDCH): fec calibration completed."));
}

// The corner image goes to a temporary file first: on a full disk the old one stays.
void TestFecPage::cornerImageOnAFullDiskKeepsTheOldOne()
{
    FecLdchInputs in;
    copyPhotos(mDir->filePath("photos"), {1});
    in.paths = QStringList{mDir->filePath("photos/left01.jpg")};
    in.names = QStringList{"left01"};
    in.horizontal = 9;
    in.vertical = 6;
    in.squareSize = 25;
    in.width = 640;
    in.height = 480;
    in.cornerFolder = mDir->filePath("corners");
    in.fecMeshFolder = mDir->filePath("fec/");
    in.ldchMeshFolder = mDir->filePath("ldch/");
    QVERIFY(QDir().mkpath(in.cornerFolder));
    const QString corner = in.cornerFolder + QStringLiteral("/left01.bmp");
    QFile old(corner);
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old corners") == 11);
    old.close();
    QStringList lines;
    FecLdchReport report;
    report.log = [&](const QString &line) { lines << line; };
    {
        FileSizeLimit full(1000);
        QVERIFY(full.isSet());
        runFecLdch(in, FecLdchLibraries::standard(), report, StopToken());
    }
    QVERIFY(lines.contains(QStringLiteral("->ERROR(FEC & LDCH): ") + corner + QStringLiteral(" save failure!!!")));
    QFile kept(corner);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("old corners"));
    QCOMPARE(QDir(in.cornerFolder).entryList(QDir::Files), QStringList{"left01.bmp"});
}

// Four boards in each of three photographs: twelve boards of W H points reach the
// calibration, the object points column by column in millimetres.
void TestFecPage::fourBoardsPerPhotograph()
{
    FecLdchInputs in;
    for (int i = 0; i < 3; ++i) {
        in.paths << mDir->filePath(QString("photo%1.png").arg(i));
        in.names << QString("photo%1").arg(i);
        QVERIFY(cv::imwrite(in.paths.last().toStdString(), cv::Mat(48, 64, CV_8UC3, cv::Scalar(1, 2, 3))));
    }
    in.horizontal = 4;
    in.vertical = 3;
    in.boards = 4;
    in.squareSize = 20;
    in.width = 64;
    in.height = 48;
    in.cornerFolder = mDir->filePath("corners");
    in.fecMeshFolder = mDir->filePath("fec/");
    in.ldchMeshFolder = mDir->filePath("ldch/");
    FecLdchLibraries lib;
    lib.detect = [](const cv::Mat &, int W, int H, int boards, double *points, int *status, const StopCheck &) {
        for (int i = 0; i < 2 * W * H * boards; ++i)
            points[i] = 1 + i % 40;
        *status = 1;
    };
    int boardsSeen = 0, pointsSeen = 0;
    std::vector<double> lastObject;
    lib.calibrate = [&](int, int, double **image, double **object, int boards, int n, double *o) {
        boardsSeen = boards;
        pointsSeen = n;
        lastObject.assign(object[boards - 1], object[boards - 1] + 3 * n);
        if (image[boards - 1][0] != 1 + (3 * 2 * n) % 40) // the fourth board of the last photograph
            return 1;
        std::fill(o, o + 9, 1.0);
        return 0;
    };
    lib.fecMesh = [](const double *, int, int, int, int, int, const char *) { return 0; };
    lib.ldchMesh = [](const double *, int, int, int, int *maxLevel, const char *) {
        *maxLevel = 255;
        return 0;
    };
    const FecLdchResult result = runFecLdch(in, lib, FecLdchReport(), StopToken());
    QVERIFY(result.ok);
    QCOMPARE(boardsSeen, 12);
    QCOMPARE(pointsSeen, 12);
    // Point k H + g is (k s, g s, 0): the second point is (0, 20), the fourth (20, 0).
    QCOMPARE(lastObject[3], 0.0);
    QCOMPARE(lastObject[4], 20.0);
    QCOMPARE(lastObject[9], 20.0);
    QCOMPARE(lastObject[10], 0.0);
}

void TestFecPage::libraryFailuresEndTheRun_data()
{
    QTest::addColumn<int>("failure"); // 0 calibrate returns 1, 1 a NaN model, 2 FEC mesh, 3 LDCH mesh, 4 level 300
    QTest::addColumn<QString>("line");
    QTest::newRow("calibration returns non-zero") << 0 << "->ERROR(FEC & LDCH): camera calibrate failure!!!";
    QTest::newRow("calibration gives NaN") << 1 << "->ERROR(FEC & LDCH): camera calibrate failure!!!";
    QTest::newRow("FEC mesh fails") << 2 << "->ERROR(FEC & LDCH): generate mesh failure!!!";
    QTest::newRow("LDCH mesh fails") << 3 << "->ERROR(FEC & LDCH): generate mesh failure!!!";
    QTest::newRow("maximum level out of range") << 4 << "->ERROR(FEC & LDCH): generate mesh failure!!!";
}

void TestFecPage::libraryFailuresEndTheRun()
{
    QFETCH(int, failure);
    QFETCH(QString, line);
    const FecLdchInputs in = onePlainPhotograph(*mDir, "corners", "fec/", "ldch/");
    QVERIFY(!in.paths.isEmpty());
    FecLdchLibraries lib;
    lib.detect = [](const cv::Mat &, int W, int H, int, double *points, int *status, const StopCheck &) {
        for (int i = 0; i < 2 * W * H; ++i)
            points[i] = 10 + i;
        *status = 1;
    };
    lib.calibrate = [failure](int, int, double **, double **, int, int, double *o) {
        for (int i = 0; i < 9; ++i)
            o[i] = failure == 1 && i == 3 ? std::nan("") : 1.0;
        return failure == 0 ? 1 : 0;
    };
    lib.fecMesh = [failure](const double *, int, int, int, int, int, const char *) { return failure == 2 ? 4 : 0; };
    lib.ldchMesh = [failure](const double *, int, int, int, int *maxLevel, const char *) {
        *maxLevel = failure == 4 ? 300 : 200;
        return failure == 3 ? 4 : 0;
    };
    QStringList lines;
    FecLdchReport report;
    report.log = [&](const QString &l) { lines << l; };
    const FecLdchResult result = runFecLdch(in, lib, report, StopToken());
    QVERIFY(!result.ok);
    QCOMPARE(lines.last(), line);
}

// Corners per board and boards per run each within their limits, but together more
// than the run's arrays may hold: refused before anything is allocated or read.
void TestFecPage::runTooLargeForMemoryIsRefused()
{
    FecLdchInputs in;
    for (int i = 0; i < 200; ++i) {
        in.paths << mDir->filePath(QStringLiteral("photo%1.png").arg(i));
        in.names << QStringLiteral("photo%1").arg(i);
    }
    in.horizontal = 300;
    in.vertical = 300;
    in.boards = 4;
    in.width = 64;
    in.height = 48;
    in.cornerFolder = mDir->filePath("corners");
    in.fecMeshFolder = mDir->filePath("fec/");
    in.ldchMeshFolder = mDir->filePath("ldch/");
    int detections = 0;
    FecLdchLibraries lib;
    lib.detect = [&](const cv::Mat &, int, int, int, double *, int *status, const StopCheck &) {
        ++detections;
        *status = -1;
    };
    QStringList lines;
    FecLdchReport report;
    report.log = [&](const QString &l) { lines << l; };
    const FecLdchResult result = runFecLdch(in, lib, report, StopToken());
    QVERIFY(!result.ok);
    QCOMPARE(lines, QStringList{"->ERROR(FEC & LDCH): Invalid chessboard setting!!!"});
    QCOMPARE(detections, 0);
}

void TestFecPage::failedRunKeptTheEarlierResult_data()
{
    QTest::addColumn<bool>("stopped"); // the second run is stopped, else it meets a photograph without a board
    QTest::newRow("corners not found") << false;
    QTest::newRow("run stopped") << true;
}

// A run that succeeded, then one that failed or was stopped: Save refuses rather
// than write the first run's model, and the IQ file keeps its bytes.
void TestFecPage::failedRunKeptTheEarlierResult()
{
    QFETCH(bool, stopped);
    Page page;
    const QString iq = mDir->filePath("iq.json");
    QVERIFY(QFile::copy(repo("config/iq/zs2210_isp21.json"), iq));
    QFile::setPermissions(iq, QFile::ReadOwner | QFile::WriteOwner);
    page.dialogs.fileNames.enqueue(iq);
    page.ui()->actionLoad_IQ_File->trigger();
    QVERIFY(page.window->isIqLoaded());
    page.options = kHalfOptions;
    page.setOptions();
    page.setPattern(9, 6, 25);
    copyPhotos(mDir->filePath("photos"), kFewPhotos, kHalf);
    page.load(mDir->filePath("photos"));
    QVERIFY(page.calibrate());
    QCOMPARE(page.fecLines().last(), QStringLiteral("->INFO(FEC & LDCH): fec calibration completed."));
    QVERIFY(bool(page.window->fecRecord));

    const int before = page.log().size();
    if (stopped) {
        // Asked to stop at once: the run ends before its four photographs are done.
        page.ui()->btnFECCalibrate->click();
        QVERIFY(!page.ui()->btnFECCalibrate->isEnabled());
        page.window->workers().requestStop(int(CalibrationToolZV62x::FecCalibWorker));
        QVERIFY(QTest::qWaitFor([&] { return page.runEnded(); }, 120000));
        const QStringList run = page.log().mid(before);
        QCOMPARE(run.first(), QStringLiteral("->INFO(FEC & LDCH): Start calibration."));
        QVERIFY2(!run.contains("->INFO(FEC & LDCH): fec calibration completed."), qPrintable(run.join('\n')));
    } else {
        QVERIFY(QDir().mkpath(mDir->filePath("more"))); // no board is found in this one
        QVERIFY(writeFile(mDir->filePath("more/blank.png"), pngBytes(cv::Mat(240, 320, CV_8UC1, cv::Scalar(128)))));
        page.load(mDir->filePath("more"));
        QVERIFY(page.calibrate());
        QCOMPARE(page.fecLines().last(), QStringLiteral("->ERROR(FEC & LDCH): ") + page.window->fecImagePaths.last()
                                             + QStringLiteral(" detected ChessBoard number is not equal setting number!!!"));
    }
    QVERIFY(!bool(page.window->fecRecord));

    const QByteArray original = [&] {
        QFile f(iq);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    QVERIFY(!original.isEmpty());
    page.dialogs.fileNames.enqueue(iq); // the answer a save would get
    const int mark = page.log().size();
    page.ui()->btnFECSave->click();
    QCOMPARE(page.log().mid(mark), QStringList{"->INFO(FEC & LDCH): Please calibrate the FEC parameter!"});
    QCOMPARE(page.dialogs.fileNames.size(), 1);
    QFile after(iq);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), original);
}

void TestFecPage::greyPhotographShownWithoutAnErrorLine_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("afterRemoval"); // shown after the row before it was removed, else by the load
    const cv::Mat grey(48, 64, CV_8UC1, cv::Scalar(90));
    QTest::newRow("8-bit grey PNG, on load") << pngBytes(grey) << false;
    QTest::newRow("16-bit grey PNG, on load") << pngBytes(cv::Mat(48, 64, CV_16UC1, cv::Scalar(90 * 257))) << false;
    QTest::newRow("grey JPEG, after a row's x") << jpegBytes(grey) << true;
}

// Chessboards are photographed grey: the preview shows them converted, and neither the
// load nor a row's x logs an error line.
void TestFecPage::greyPhotographShownWithoutAnErrorLine()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, afterRemoval);
    Page page;
    page.options = {64, 48, 10, 0};
    page.setOptions();
    page.ui()->showFECInputImage->resize(66, 50);
    const QString folder = mDir->filePath("photos");
    QVERIFY(QDir().mkpath(folder));
    if (afterRemoval)
        QVERIFY(writeFile(folder + "/a.png", pngBytes(colourPicture(64, 48))));
    QVERIFY(writeFile(folder + "/b" + (bytes.startsWith("\x89PNG") ? ".png" : ".jpg"), bytes));
    const int before = page.log().size();
    page.load(folder);
    if (afterRemoval) {
        qobject_cast<QPushButton *>(page.ui()->tableFECData->cellWidget(0, 0))->click();
        QVERIFY(page.previewSettled());
        QCOMPARE(page.log().last(), QStringLiteral("->INFO(FEC): Remove a"));
    } else {
        QCOMPARE(page.log().last(), QStringLiteral("->INFO(FEC & LDCH): Load calibration images completed."));
    }
    QVERIFY2(page.log().mid(before).filter("ERROR").isEmpty(), qPrintable(page.log().mid(before).join('\n')));
    const QImage shown = page.ui()->showFECInputImage->pixmap(Qt::ReturnByValue).toImage();
    QCOMPARE(shown.size(), QSize(64, 48));
    const QColor centre = shown.pixelColor(32, 24);
    QVERIFY2(qAbs(centre.red() - 90) <= 2 && centre.red() == centre.green() && centre.green() == centre.blue(),
             qPrintable(centre.name()));
}

void TestFecPage::failedRunLeavesNoEmptyMeshFolders_data()
{
    QTest::addColumn<int>("failure"); // 0 no board found, 1 calibration, 2 FEC mesh, 3 LDCH mesh
    QTest::addColumn<bool>("earlierMeshes"); // the folders hold an earlier run's meshes
    QTest::newRow("no board found") << 0 << false;
    QTest::newRow("calibration fails") << 1 << false;
    QTest::newRow("FEC mesh fails") << 2 << false;
    QTest::newRow("LDCH mesh fails") << 3 << false;
    QTest::newRow("LDCH mesh fails over an earlier run's meshes") << 3 << true;
}

// A run that fails leaves no mesh folder it made empty; an earlier run's folders stay
// with their meshes.
void TestFecPage::failedRunLeavesNoEmptyMeshFolders()
{
    QFETCH(int, failure);
    QFETCH(bool, earlierMeshes);
    const FecLdchInputs in =
        onePlainPhotograph(*mDir, "result/fec", "result/FEC_mesh_photos/", "result/LDCH_mesh_photos/");
    QVERIFY(!in.paths.isEmpty());
    if (earlierMeshes)
        for (const QString &folder : {in.fecMeshFolder, in.ldchMeshFolder}) {
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(writeFile(folder + "mesh.bin", "earlier"));
        }
    FecLdchLibraries lib;
    lib.detect = [failure](const cv::Mat &, int W, int H, int, double *points, int *status, const StopCheck &) {
        for (int i = 0; i < 2 * W * H; ++i)
            points[i] = 10 + i;
        *status = failure == 0 ? -1 : 1;
    };
    lib.calibrate = [failure](int, int, double **, double **, int, int, double *o) {
        std::fill(o, o + 9, 1.0);
        return failure == 1 ? 1 : 0;
    };
    lib.fecMesh = [failure](const double *, int, int, int, int, int, const char *) { return failure == 2 ? 4 : 0; };
    lib.ldchMesh = [failure](const double *, int, int, int, int *maxLevel, const char *) {
        *maxLevel = 200;
        return failure == 3 ? 4 : 0;
    };
    QStringList lines;
    FecLdchReport report;
    report.log = [&](const QString &l) { lines << l; };
    QVERIFY(!runFecLdch(in, lib, report, StopToken()).ok);
    QVERIFY2(lines.last().startsWith("->ERROR(FEC & LDCH): "), qPrintable(lines.last()));
    for (const QString &folder : {in.fecMeshFolder, in.ldchMeshFolder}) {
        QCOMPARE(QFileInfo::exists(folder), earlierMeshes);
        if (earlierMeshes)
            QCOMPARE(fileBytes(folder + "mesh.bin"), QByteArray("earlier"));
    }
}

// The run hands its stop to the detector: a stop asked while the boards of the first of
// two photographs are sought ends the run there, without a corner image, a second
// detection or an error line.
void TestFecPage::stopDuringADetectionEndsTheRunThere()
{
    FecLdchInputs in = onePlainPhotograph(*mDir, "corners", "fec/", "ldch/");
    QVERIFY(!in.paths.isEmpty());
    in.paths << in.paths.first();
    in.names << QStringLiteral("again");
    std::atomic<int> detections{0};
    std::atomic<bool> toldToStop{false};
    QSemaphore searching;
    FecLdchLibraries lib = FecLdchLibraries::standard();
    // A search that goes on until it is told to stop, as one of a large photograph does.
    // The deadline only ends one that is never told.
    lib.detect = [&](const cv::Mat &, int, int, int, double *, int *status, const StopCheck &stop) {
        ++detections;
        searching.release();
        QDeadlineTimer deadline(30000);
        while (!stopAsked(stop) && !deadline.hasExpired())
            QThread::msleep(1);
        toldToStop = stopAsked(stop);
        *status = toldToStop ? kDetectionStopped : -1;
    };
    std::mutex linesMutex;
    QStringList lines;
    int cornerImages = 0;
    FecLdchReport report;
    report.log = [&](const QString &line) {
        std::lock_guard<std::mutex> lock(linesMutex);
        lines << line;
    };
    report.cornerImageWritten = [&](const QString &, const QString &, const WrittenFile &, const cv::Mat &) {
        ++cornerImages;
    };
    FecLdchResult result;
    result.ok = true; // the run's own result replaces it
    WorkerThreads workers;
    QSignalSpy ended(&workers, &WorkerThreads::finished);
    QVERIFY(workers.start(0, [&](const StopToken &stop) { result = runFecLdch(in, lib, report, stop); }));
    QVERIFY(searching.tryAcquire(1, 60000));
    workers.requestStop(0);
    QVERIFY(ended.wait(60000));
    QVERIFY(toldToStop);
    QVERIFY(!result.ok);
    QCOMPARE(detections.load(), 1);
    QCOMPARE(cornerImages, 0);
    QVERIFY(!QFileInfo::exists(in.cornerFolder + QStringLiteral("/photo.bmp")));
    QCOMPARE(lines, QStringList{"->INFO(FEC & LDCH): Start dececting checkerboard points..."});
}

QTEST_MAIN(TestFecPage)
#include "tst_fecpage.moc"
