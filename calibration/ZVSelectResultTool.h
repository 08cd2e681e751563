#pragma once

#include "SelectResult.h"

#include <QMainWindow>
#include <QStringList>
#include <QVector>

class QTableWidget;
namespace Ui {
class ZVSelectResultTool;
}

// Lets the user choose which stored (XML) and new (Calibration) results the IQ file keeps.
// A name in both lists is a choice between the two: ticking one unticks the other. Save
// hides the window, sends one flag per row of each list, in list order, and closes;
// Cancel sends nothing.
// The window deletes itself when closed.
class ZVSelectResultTool : public QMainWindow
{
    Q_OBJECT

public:
    ZVSelectResultTool(QStringList xmlNames, QStringList calibNames, QWidget *parent = nullptr);
    ~ZVSelectResultTool() override;

    Ui::ZVSelectResultTool *form() const { return ui; }

signals:
    void signalSetTableParameter(QTableWidget* table,QVector<SelectResult> vecselect);
    void signalSendSelectedResult(QVector<bool> vecXmlChoose,QVector<bool> vecCalibChoose);

public slots:
    void save_on_clicked();
    void cancel_on_clicked();
    void xml_table_cell_changed(int row,int col);
    void calib_table_cell_changed(int row,int col);
    void slotSetTableParameter(QTableWidget* table,QVector<SelectResult> vecselect);

private:
    void setUpTable(QTableWidget *table);
    static void setPartner(QTableWidget *from, int row, QTableWidget *to, int partnerRow);

    Ui::ZVSelectResultTool *ui;
    QStringList mXmlNames;
    QStringList mCalibNames;
    SelectResultEntries mEntries;
};
