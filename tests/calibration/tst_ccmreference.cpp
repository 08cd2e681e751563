// The CCM page's custom reference, offscreen with scripted dialogs: "Customize..." opens
// the Lab reference editor, its Save becomes the page's reference, and the next editor
// starts from it.
#include "CalibrationPages.h"
#include "CalibrationToolZV62x.h"
#include "ScriptedDialogs.h"
#include "ZVColorLab.h"

#include <QtCharts/QChartView>
QT_CHARTS_USE_NAMESPACE
#include "ui_CalibrationToolZV62x.h"
#include "ui_ZVColorLab.h"

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <memory>

namespace {

QList<ZVColorLab *> openEditors()
{
    QList<ZVColorLab *> out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *e = qobject_cast<ZVColorLab *>(w))
            if (!e->isHidden())
                out << e;
    return out;
}

// Chooses "Customize..." as the user does and answers the editor it opened.
ZVColorLab *customize(CalibrationToolZV62x &w)
{
    // Snapshot of the editors already open, so the new one is found by difference even while
    // others stay open (lastSaveWins opens two in a row); nullptr comes back when no new editor
    // appears.
    const QList<ZVColorLab *> before = openEditors();
    QComboBox *combo = w.form()->comboCcmTargetReference;
    combo->setCurrentIndex(1);
    emit combo->activated(1);
    for (ZVColorLab *e : openEditors())
        if (!before.contains(e))
            return e;
    return nullptr;
}

} // namespace

class TestCcmReference : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init and cleanup around each test function, so every test starts with a fresh
    // ScriptedDialogs and no answers queued by an earlier test.
    void init() { mDialogs = std::make_unique<ScriptedDialogs>(); }
    void cleanup()
    {
        for (ZVColorLab *e : openEditors())
            delete e;
        mDialogs.reset();
    }

    void savedEditorSetsTheCommonReference();
    void nextEditorStartsFromTheSavedColours();
    void acceptedPromptGivesTheLightItsCopy();
    void lastSaveWins();
    void cancelledEditorChangesNothing();
    void mapWithoutEntry0ChangesNothing();

private:
    // Scripted answers for the dialogs the page and editors open: tests queue colours and texts,
    // and read back the questions asked.
    std::unique_ptr<ScriptedDialogs> mDialogs;
};

void TestCcmReference::savedEditorSetsTheCommonReference()
{
    CalibrationToolZV62x w(calibpages::params());
    w.ccmLightNames = QStringList{QStringLiteral("D65"), QStringLiteral("A")};
    // cv::Mat copies share their data, so the clones keep the charts as they were for the later
    // comparisons.
    const cv::Mat d65 = w.ccmReferenceCharts.value(QStringLiteral("D65")).clone();
    const cv::Mat a = w.ccmReferenceCharts.value(QStringLiteral("A")).clone();
    QVERIFY(w.ccmCustomReference.empty());

    ZVColorLab *editor = customize(w);
    QVERIFY(editor);
    QPointer<ZVColorLab> guard(editor);
    QVERIFY(!editor->parent());
    QVERIFY(!editor->isModal());
    // The first editor starts from the built-in reference seen as 24 patches of three channels; a
    // norm of 0 means every value is equal.
    QCOMPARE(cv::norm(editor->referenceRgb, CalibrationToolZV62x::builtInCcmReference().reshape(3, 24)), 0.0);
    QCOMPARE(w.form()->comboCcmTargetReference->currentText(), QStringLiteral("Customize..."));

    editor->ui->tableColorLab->item(0, 1)->setText(QStringLiteral("60"));
    // The RGB the editor derived from the edited cell of patch 0, taken before saving so it can be
    // compared with what the page receives.
    const cv::Vec3f edited = editor->workingRgb.at<cv::Vec3f>(0, 0);
    editor->ui->btnSave->click(); // the replacement prompt is cancelled
    // QTRY_VERIFY processes events until the QPointer clears, so a deletion deferred to the event
    // loop is also caught.
    QTRY_VERIFY(!guard);

    QCOMPARE(w.ccmCustomReference.type(), CV_32FC3);
    QCOMPARE(w.ccmCustomReference.rows, 24);
    // The saved reference is 24 float triples, and patch 0 carries the edited value into the
    // page's chart, channel by channel.
    QCOMPARE(w.ccmCustomReference.at<cv::Vec3f>(0, 0), edited);
    for (int c = 0; c < 3; ++c)
        QCOMPARE(w.ccmReferenceChart.at<float>(0, c), edited[c]);
    // Patch 1 keeps its untouched value 195, so only the edited patch changed.
    QCOMPARE(w.ccmReferenceChart.at<float>(1, 0), 195.0f);
    // With the prompt cancelled, neither light's own chart changes.
    QCOMPARE(cv::norm(w.ccmReferenceCharts.value(QStringLiteral("D65")), d65), 0.0);
    QCOMPARE(cv::norm(w.ccmReferenceCharts.value(QStringLiteral("A")), a), 0.0);
}

void TestCcmReference::nextEditorStartsFromTheSavedColours()
{
    CalibrationToolZV62x w(calibpages::params());
    ZVColorLab *first = customize(w);
    QVERIFY(first);
    first->ui->tableColorLab->item(3, 2)->setText(QStringLiteral("-40"));
    first->ui->btnSave->click();
    const cv::Mat saved = w.ccmCustomReference.clone();
    QVERIFY(!saved.empty());

    ZVColorLab *second = customize(w);
    QVERIFY(second);
    QVERIFY(second != first);
    // Both the editor's reference and its working colours start from the saved custom reference,
    // not from the built-in one.
    QCOMPARE(cv::norm(second->referenceRgb, saved), 0.0);
    QCOMPARE(cv::norm(second->workingRgb, saved), 0.0);
    // The editor works on its own copy.
    second->ui->tableColorLab->item(3, 1)->setText(QStringLiteral("20"));
    QCOMPARE(cv::norm(w.ccmCustomReference, saved), 0.0);
}

void TestCcmReference::acceptedPromptGivesTheLightItsCopy()
{
    CalibrationToolZV62x w(calibpages::params());
    w.ccmLightNames = QStringList{QStringLiteral("D65"), QStringLiteral("A")};
    const cv::Mat a = w.ccmReferenceCharts.value(QStringLiteral("A")).clone();
    ZVColorLab *editor = customize(w);
    QVERIFY(editor);
    mDialogs->colors.enqueue(QColor(10, 20, 30));
    // The double-click on patch 5 takes the queued colour (10, 20, 30); the queued text "D65" then
    // answers the prompt on Save that chooses the light.
    editor->zvcolorlab_color_lab_table_double_clicked(5, 0);
    mDialogs->texts.enqueue(QStringLiteral("D65"));
    editor->ui->btnSave->click();
    // Patch 5 of D65's chart now holds 10, 20, 30, so channel 2 is 30, while light A's chart stays
    // as it was.
    QCOMPARE(w.ccmReferenceCharts.value(QStringLiteral("D65")).at<float>(5, 2), 30.0f);
    QCOMPARE(cv::norm(w.ccmReferenceCharts.value(QStringLiteral("A")), a), 0.0);
    QVERIFY(calibpages::logLines(w).contains(
        QStringLiteral("->INFO(CCM): D65light source reference value replaced successfully!")));
}

// Two editors open at once: whichever saves last gives the reference.
void TestCcmReference::lastSaveWins()
{
    CalibrationToolZV62x w(calibpages::params());
    ZVColorLab *one = customize(w);
    ZVColorLab *two = customize(w);
    QVERIFY(one && two && one != two);
    // Each double-click takes the next queued colour: editor two gets (1, 2, 3), then editor one
    // gets (4, 5, 6).
    mDialogs->colors.enqueue(QColor(1, 2, 3));
    two->zvcolorlab_color_lab_table_double_clicked(0, 0);
    mDialogs->colors.enqueue(QColor(4, 5, 6));
    one->zvcolorlab_color_lab_table_double_clicked(0, 0);
    two->ui->btnSave->click();
    // Editor one saves after editor two, so its (4, 5, 6) replaces the reference that two had just
    // set.
    one->ui->btnSave->click();
    QCOMPARE(w.ccmCustomReference.at<cv::Vec3f>(0, 0), cv::Vec3f(4, 5, 6));
    QCOMPARE(w.ccmReferenceChart.at<float>(0, 2), 6.0f);
}

void TestCcmReference::cancelledEditorChangesNothing()
{
    CalibrationToolZV62x w(calibpages::params());
    const cv::Mat before = w.ccmReferenceChart.clone();
    ZVColorLab *editor = customize(w);
    QVERIFY(editor);
    QPointer<ZVColorLab> guard(editor);
    editor->ui->tableColorLab->item(0, 1)->setText(QStringLiteral("60"));
    editor->ui->btnCancel->click();
    QTRY_VERIFY(!guard);
    QVERIFY(w.ccmCustomReference.empty());
    QCOMPARE(cv::norm(w.ccmReferenceChart, before), 0.0);
}

void TestCcmReference::mapWithoutEntry0ChangesNothing()
{
    CalibrationToolZV62x w(calibpages::params());
    w.ccmLightNames = QStringList{QStringLiteral("D65")};
    const cv::Mat before = w.ccmReferenceChart.clone();
    QMap<int, cv::Mat> map;
    map.insert(1, cv::Mat(24, 1, CV_32FC3, cv::Scalar(1, 2, 3)));
    // Two maps are tried: one with only key 1, then one whose key 0 holds an empty Mat; neither
    // may change the chart, ask a question or log a reference line.
    w.slotReceiveColorReferenceFromCR(map);
    map.insert(0, cv::Mat());
    w.slotReceiveColorReferenceFromCR(map);
    QCOMPARE(cv::norm(w.ccmReferenceChart, before), 0.0);
    QVERIFY(w.ccmCustomReference.empty());
    QVERIFY(mDialogs->questions.isEmpty());
    QVERIFY(calibpages::logLines(w).isEmpty() || !calibpages::logLines(w).last().contains("reference"));
}

QTEST_MAIN(TestCcmReference)
#include "tst_ccmreference.moc"
