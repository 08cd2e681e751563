// The "FEC && LDCH" tab's Save after each action between a run and the Save, the action
// after the run or while it goes on.
#include "FecPageFixture.h"

class TestFecSaveAction : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void saveAfterAnAction_data();
    void saveAfterAnAction();

private:
    std::unique_ptr<QTemporaryDir> mDir;
    std::unique_ptr<WorkingDir> mCwd;
};

void TestFecSaveAction::init()
{
    mCwd.reset();
    mDir = std::make_unique<QTemporaryDir>();
    QVERIFY(mDir->isValid());
    mCwd = std::make_unique<WorkingDir>(mDir->path());
    QDir().mkpath(mDir->filePath("result"));
}

void TestFecSaveAction::saveAfterAnAction_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("duringTheRun"); // the action comes while the run is going on
    for (int i = 0; i < int(std::size(kActions)); ++i) {
        QTest::addRow("%s after the run", kActions[i].name) << i << false;
        QTest::addRow("%s during the run", kActions[i].name) << i << true;
    }
}

// Calibrate, an action, Save: refused with the page's line and the IQ file untouched when
// the action changed what the run measured (a run still going then keeps nothing), else
// the saved LDCH block holds exactly the run's values under the run's mesh name.
void TestFecSaveAction::saveAfterAnAction()
{
    QFETCH(int, action);
    QFETCH(bool, duringTheRun);
    const Action &what = kActions[action];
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
    page.ui()->spinCorrectLevel->setValue(200);

    CalibrationToolZV62x &w = *page.window;
    if (duringTheRun) {
        // The run's result reaches the window through its event loop: the action comes first.
        page.ui()->btnFECCalibrate->click();
        QVERIFY(w.workers().isRunning(int(CalibrationToolZV62x::FecCalibWorker)));
        what.act(page, mDir->path());
        QVERIFY(QTest::qWaitFor([&] { return page.runEnded(); }, 120000));
        QVERIFY(page.log().contains("->INFO(FEC & LDCH): fec calibration completed."));
    } else {
        QVERIFY(page.calibrate());
        QCOMPARE(page.fecLines().last(), QStringLiteral("->INFO(FEC & LDCH): fec calibration completed."));
        QVERIFY(bool(w.fecRecord));
    }
    // What the run made, read from its log.
    const QStringList lines = page.log();
    const QString modelLine = lines.at(lines.indexOf("->INFO(FEC & LDCH): camera calibrated complete.") - 1);
    const QStringList model = modelLine.mid(QStringLiteral("->INFO(FEC & LDCH) ").size()).split(", ");
    QCOMPARE(model.size(), 6);
    const QString levelLine = lines.filter("LDCH Max Level:").last();
    const int maxLevel = levelLine.mid(levelLine.lastIndexOf(':') + 1).toInt();
    if (!duringTheRun)
        what.act(page, mDir->path());
    QCOMPARE(bool(w.fecRecord), !what.endsTheRecord);

    const QByteArray before = fileBytes(iq);
    QVERIFY(!before.isEmpty());
    page.dialogs.fileNames.clear();
    page.dialogs.fileNames.enqueue(iq);
    const int mark = page.log().size();
    page.ui()->btnFECSave->click();
    if (what.endsTheRecord) {
        QCOMPARE(page.log().mid(mark), QStringList{"->INFO(FEC & LDCH): Please calibrate the FEC parameter!"});
        QCOMPARE(page.dialogs.fileNames.size(), 1);
        QCOMPARE(fileBytes(iq), before);
        return;
    }
    QCOMPARE(page.log().mid(mark), (QStringList{"->INFO: Save parameter to " + iq,
                                                "->INFO(FEC & LDCH): save successfully."}));
    const QJsonObject ldch = savedLdch(iq);
    QCOMPARE(ldch.value("meshfile").toString(), QStringLiteral("LDCH_mesh_photos"));
    QCOMPARE(ldch.value("correct_level").toInt(), 200);
    QCOMPARE(ldch.value("correct_level_max").toInt(), maxLevel);
    const QJsonArray centre = ldch.value("light_center").toArray();
    const QJsonArray coefficients = ldch.value("coefficient").toArray();
    QCOMPARE(centre.size(), 2);
    QCOMPARE(coefficients.size(), 4);
    // The log gives seventeen significant digits: enough to name each double exactly. The
    // IQ file's writer takes fifteen digits for a number they give within its tolerance, so
    // a saved number may be the logged one's neighbour.
    for (int i = 0; i < 6; ++i) {
        const double saved = i < 2 ? centre.at(i).toDouble() : coefficients.at(i - 2).toDouble();
        bool ok = false;
        const double logged = model.at(i).toDouble(&ok);
        QVERIFY(ok);
        QVERIFY2(saved == logged || std::nextafter(logged, saved) == saved,
                 qPrintable(QString::asprintf("%.20f != ", saved) + model.at(i)));
    }
}

QTEST_MAIN(TestFecSaveAction)
#include "tst_fecsaveaction.moc"
