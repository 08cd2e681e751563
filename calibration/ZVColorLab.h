#pragma once

#include <QMainWindow>
#include <QMap>
#include <QString>
#include <QVector>

#include <memory>

#include <opencv2/core.hpp>

#include "LabReference.h"
#include "RunRecord.h"
#include "WorkerThreads.h"

class QGraphicsPixmapItem;
class QGraphicsRectItem;
class QGraphicsScene;
class Ui_ZVColorReference;

// The L*a*b* colour-reference editor: the 24 target colours of the colour-correction fit
// as a table (swatch, L*, a*, b*, saturation, hue, reset) and as markers on an a*b*
// plane. Colours come from typing, a colour dialog, a text file of L*a*b* values or
// patches picked on a photograph of the chart; Save sends them (entry 0, 24 x 1
// CV_32FC3, R, G, B 0..255) and closes the window, which is then released.
class ZVColorLab : public QMainWindow
{
    Q_OBJECT

public:
    explicit ZVColorLab(QWidget *parent = nullptr);
    ZVColorLab(cv::Mat reference, QWidget *parent = nullptr);
    ~ZVColorLab() override;

    // The a*b* plane at L* 90: 201 rows (b* 120 down to -80) x 181 columns (a* -80 to
    // 100), CV_32FC3 B, G, R 0..1.
    static cv::Mat &makeAbBackground(cv::Mat &out);

    // Decodes the picture of an image import ("Image") while the window stays responsive;
    // the picker opens when it arrives.
    WorkerThreads &workers() { return mWorkers; }
    enum WorkerKind { ImportWorker = 0 };

    Ui_ZVColorReference *ui = nullptr;
    // The reference as loaded last (construction or import) and its edited copy; every
    // matrix 24 x 1 CV_32FC3: R, G, B 0..255; L*, a*, b*; hue (degrees), saturation 0..1.
    cv::Mat referenceRgb, referenceLab, referenceHsv;
    cv::Mat workingRgb, workingLab, workingHsv;
    cv::Mat abBackground;
    QString startDir;
    QGraphicsScene *plotScene = nullptr;
    QGraphicsPixmapItem *backgroundItem = nullptr;
    QVector<QGraphicsRectItem *> patchMarkers;

signals:
    void signalUpdateColorErrorView(int index);
    void signalUpdateColorLabTable(int index, bool islab);
    void signalSendColorReferenceToCCM(QMap<int, cv::Mat> colorref);

public slots:
    void zvcolorlab_import_text_on_clicked();
    void zvcolorlab_import_image_on_clicked();
    void zvcolorlab_expert_on_clicked();
    void zvcolorlab_save_on_clicked();
    void zvcolorlab_cancel_on_clicked();
    void zvcolorlab_color_lab_table_double_clicked(int row, int col);
    void zvcolorlab_color_lab_table_cell_changed(int row, int col);
    void zvcolorlab_color_lab_table_cell_clicked(int row, int col);
    void slotUpdateColorErrorView(int index);
    void slotUpdateColorLabTable(int index, bool islab);
    void slotReceiveColorPatchFromCP(QMap<int, cv::Mat> patchrgb);

protected:
    // An import still decoding is stopped; the window goes once it has ended.
    void closeEvent(QCloseEvent *event) override;

private:
    void setUp();
    void convertReference();
    void initAbPlot();
    void initColorLabTable();
    void refreshColorLabTable();
    // Writes one table row from the working forms; the L*, a*, b* cells unless keepLab.
    void writeRow(int row, bool keepLab);
    // The working forms become copies of the reference forms, shown in table and plot.
    void resetToReference();
    // A whole new reference (text or picture import), shown at once.
    void loadReference(const LabReference::Forms &forms);
    // Every patch changed: tell the table and the plot about it in order.
    void patchChanged(int row, bool islab);
    // The table's cellChanged reaches the typed-value slot only while connected;
    // disconnectCellChanged tells whether it was.
    void connectCellChanged();
    bool disconnectCellChanged();
    // An import's picture, decoded on the worker from the file's path; read once the
    // worker has ended. The hand-over's run is the import's choice.
    using ImportDecode = RunHandOver<QString, cv::Mat>;
    void startImport(const std::shared_ptr<ImportDecode> &decode);
    // A decode ended: the picker on its picture (or the failure message) when it is still
    // the import chosen last, then the import waiting behind it.
    void importFinished(int kind);

    WorkerThreads mWorkers;
    quint64 mImportChoice = 0; // the import chosen last: only its picture opens a picker
    std::shared_ptr<ImportDecode> mImportRunning, mImportWaiting; // the waiting one follows
    bool mCloseWhenIdle = false;
};
