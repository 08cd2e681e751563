// The result-selection window: rows, pairs, the answer and closing.
#include "ZVSelectResultTool.h"

#include "ui_ZVSelectResultTool.h"

#include <QPointer>
#include <QSignalSpy>
#include <QSignalSpy>
#include <QTest>

// Each test builds the tool from two name lists, an XML list and a calibration list, and reads or
// drives its two tables through form(); a name found in both lists makes a pair.
class TestSelectResultTool : public QObject
{
    Q_OBJECT

private slots:
    void pairsStartAsAChoice();
    void tickingOneOfAPairUnticksTheOther();
    void emptyXmlList();
    void saveSendsOneFlagPerRow();
    void cancelAndCloseSendNothing();
};

void TestSelectResultTool::pairsStartAsAChoice()
{
    // "D65_100" is in both lists, so the XML copy must start unticked and the calibration copy
    // ticked, with both name cells greyed; "A_100" has no partner.
    auto *tool = new ZVSelectResultTool({"A_100", "D65_100"}, {"D65_100", "d65_100"});
    QCOMPARE(tool->windowTitle(), QStringLiteral("Tonvix  select result"));
    QVERIFY(tool->testAttribute(Qt::WA_DeleteOnClose));
    auto *ui = tool->form();
    QCOMPARE(ui->tableXml->rowCount(), 2);
    QCOMPARE(ui->tableXml->item(1, 0)->checkState(), Qt::Unchecked);
    QCOMPARE(ui->tableXml->item(1, 1)->background().color(), QColor(220, 220, 220));
    QCOMPARE(ui->tableCalib->item(0, 0)->checkState(), Qt::Checked);
    QCOMPARE(ui->tableCalib->item(0, 1)->background().color(), QColor(220, 220, 220));
    QCOMPARE(ui->tableCalib->item(1, 0)->checkState(), Qt::Checked); // differs in case: its own entry
    QCOMPARE(ui->tableXml->horizontalHeaderItem(0)->text(), QStringLiteral("Sel."));
    delete tool;
}

void TestSelectResultTool::tickingOneOfAPairUnticksTheOther()
{
    // XML row 0 and calibration row 1 share "D65_100", so ticking either one must untick the
    // other, while calibration row 0 ("A_100") is unpaired.
    ZVSelectResultTool *tool = new ZVSelectResultTool({"D65_100"}, {"A_100", "D65_100"});
    auto *ui = tool->form();
    ui->tableXml->item(0, 0)->setCheckState(Qt::Checked);
    QCOMPARE(ui->tableCalib->item(1, 0)->checkState(), Qt::Unchecked);
    QCOMPARE(ui->tableCalib->item(0, 0)->checkState(), Qt::Checked); // no partner, untouched
    ui->tableCalib->item(1, 0)->setCheckState(Qt::Checked);
    QCOMPARE(ui->tableXml->item(0, 0)->checkState(), Qt::Unchecked);
    ui->tableCalib->item(1, 1)->setText("renamed"); // column 1 changes nothing
    QCOMPARE(ui->tableXml->item(0, 0)->checkState(), Qt::Unchecked);
    delete tool;
}

void TestSelectResultTool::emptyXmlList()
{
    // With no XML names nothing can pair, so every calibration row stays ticked.
    ZVSelectResultTool *tool = new ZVSelectResultTool({}, {"A_100", "TL84_100"});
    QCOMPARE(tool->form()->tableXml->rowCount(), 0);
    QCOMPARE(tool->form()->tableCalib->rowCount(), 2);
    QCOMPARE(tool->form()->tableCalib->item(1, 0)->checkState(), Qt::Checked);
    delete tool;
}

void TestSelectResultTool::saveSendsOneFlagPerRow()
{
    // Expected flags: XML "A_100" stays ticked as unpaired, "D65_100" is unticked because the
    // calibration copy wins, and "CWF_100" is unticked by the test itself, giving {true, false,
    // false}; both calibration rows stay ticked, giving {true, true}.
    auto *tool = new ZVSelectResultTool({"A_100", "D65_100", "CWF_100"}, {"D65_100", "TL84_100"});
    tool->show();
    // QPointer turns null once the window is deleted; WA_DeleteOnClose deletes it later, not at
    // once, so the check below must use QTRY_VERIFY.
    QPointer<ZVSelectResultTool> alive(tool);
    QSignalSpy answer(tool, &ZVSelectResultTool::signalSendSelectedResult);
    tool->form()->tableXml->item(2, 0)->setCheckState(Qt::Unchecked);
    tool->form()->btnSave->click();
    QCOMPARE(answer.count(), 1);
    QCOMPARE(answer.first().at(0).value<QVector<bool>>(), (QVector<bool>{true, false, false}));
    QCOMPARE(answer.first().at(1).value<QVector<bool>>(), (QVector<bool>{true, true}));
    QTRY_VERIFY(alive.isNull()); // closed and deleted
}

void TestSelectResultTool::cancelAndCloseSendNothing()
{
    // The loop runs once with the cancel button and once with a plain close(), each time on a new
    // tool because the last one was deleted on close.
    for (bool cancel : {true, false}) {
        auto *tool = new ZVSelectResultTool({"A_100"}, {"A_100"});
        tool->show();
        QPointer<ZVSelectResultTool> alive(tool);
        QSignalSpy answer(tool, &ZVSelectResultTool::signalSendSelectedResult);
        if (cancel)
            tool->form()->btnCancel->click();
        else
            tool->close(); // as the title bar does
        QCOMPARE(answer.count(), 0);
        QTRY_VERIFY(alive.isNull());
    }
}

// QTEST_MAIN supplies main(), and the .moc include is needed because the Q_OBJECT class is
// declared in this .cpp.
QTEST_MAIN(TestSelectResultTool)
#include "tst_selectresulttool.moc"
