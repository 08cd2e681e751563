#pragma once

#include "CompareViewer.h"
#include "FileClaim.h"
#include "PathHistory.h"
#include "PictureJob.h"
#include "ViewerWorker.h"

#include <QMainWindow>
#include <QModelIndex>
#include <QPoint>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class CompareViewer;
class FileSystemTree;
class GraphicsView;
class LeftWindow;
class QAction;
class QDockWidget;
class QGraphicsScene;
class QLabel;
class QLineEdit;
class QMdiSubWindow;
class QStackedLayout;
class View;
class imageObject;
class imageViewer;
class listViewer;
class outputWindow;

// The image viewer: a file browser, an image page with pixel read-out, a compare grid
// and the container's information. Files are read, decoded, rendered and their
// histograms computed on a worker the window owns; the GUI thread runs the format
// dialog, adopts finished pictures and shows messages. A newer request supersedes an
// older one, whose result is dropped. Closing the window cancels the worker and waits.
class ZVImageViewer : public QMainWindow
{
    Q_OBJECT

public:
    enum Page { PageList = 0, PageImage = 1, PageCompare = 2 };

    explicit ZVImageViewer(QWidget *parent = nullptr);
    ~ZVImageViewer() override;

    // Starts opening a file; openFinished tells when it has ended. False when it ends
    // at once (an empty name).
    bool openFile(const QString &path);
    void goToPath(const QString &path);

    int currentPage() const;
    void showPage(int page);
    imageViewer *currentItem() const { return mItem; }
    int currentFrame() const { return mFrame; }
    int currentType() const { return mType; }
    const PathHistory &history() const { return mHistory; }

    // For tests and the window's own wiring.
    QAction *action(const QString &name) const;
    LeftWindow *infoPanel() const { return mInfo; }
    listViewer *fileList() const { return mList; }
    FileSystemTree *fileTree() const { return mTree; }
    CompareViewer *compareGrid() const { return mCompare; }
    View *imagePage() const { return mView; }
    QLineEdit *pathBox() const { return mPathBox; }
    QLabel *statusLabel(int i) const;
    outputWindow *logWindow() const { return mLog; }
    // The bytes the pictures of one compare may hold together at their peak
    // (CompareBudget::kBytes unless a test sets less).
    void setCompareBudget(qint64 bytes) { mCompareBudget = bytes; }

signals:
    void openFinished(bool shown);
    void switchFinished(bool switched);
    void compareFinished(bool shown);
    // The files of a compare start loading: the grid shown has let go of its pictures
    // by then when the new compare does not fit beside them.
    void compareLoading();

public slots:
    void open();
    void close();
    void browse();
    void showhistogram();
    void saveraw();
    void updateActiveSubWindow(QMdiSubWindow *subWindow);
    void on_mouseMovePoint(QPoint point);
    void switchNormal();
    void switchShort();
    void switchHdrMid();
    void switchHdrLong();
    void switchGrayScale();
    void switchRgbScale();
    void listViewerDoubleClicked(const QModelIndex &idx);
    void compareViewerDoubleClicked();
    void compareViewerMouseMove(QPoint point, bool press);
    void compareViewerMouseMoveXY(int x, int y);
    void compareViewerMouseMoveDeltaXY(int x, int y);
    void fileSystemTreeToDir(const QModelIndex &idx);
    void goCompare();
    void setFileSystemDockVisibility();
    void setFileInfoDockVisibility();
    void addLog(QString text);
    void pathBack();
    void pathForward();
    void toolBarToDir();
    void pathUp();
    void pathHome();

protected:
    void closeEvent(QCloseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    // Runs the results the worker has finished, on the GUI thread.
    Q_INVOKABLE void deliverResults();

    // Finished results, handed from the worker to the GUI thread under a lock.
    struct Mailbox
    {
        std::mutex mutex;
        std::deque<std::function<void()>> finished;
    };

    // One road of requests (the image page, the compare grid): a newer ticket
    // supersedes older ones; a cancelled road drops every result.
    struct Road
    {
        std::shared_ptr<std::atomic<int>> current = std::make_shared<std::atomic<int>>(0);
        int next() { return ++*current; }
        void cancel() { ++*current; }
    };
    // Runs work on the worker and done (on the GUI thread) with its result, unless a
    // newer request on the road came first or the window was closed.
    template<typename Result>
    void runJob(Road &road, std::function<Result()> work, std::function<void(Result)> done);

    void readSettings();
    void writeSettings();
    void openFileAndShow(const QString &path, bool showImagePage);
    void showRendered(std::shared_ptr<imageObject> image, const RenderedPicture &picture, bool showImagePage);
    void updateActions(imageObject *image);
    void showHistogramOf(const RenderedPicture &picture);
    void switchTo(int frame, int type, const QString &failure);
    void pushPath(const QString &path);
    void syncHistoryActions();
    // Runs the format dialog for a headerless image; false when cancelled.
    bool askFormat(imageObject *image);
    void clearScene();
    void cancelWork();
    // The compare after its files' headers were read: which are loaded, the layouts of
    // headerless files, whether the grid shown stays while they load; then the load.
    void loadCompare(const QStringList &paths, const QVector<FileClaim> &claims);
    // Shows text in read-out label 0, 1 or 2, widening the label when the text needs it.
    void setReadout(int label, const QString &text);

    QString mTitle;
    LeftWindow *mInfo = nullptr;
    outputWindow *mLog = nullptr;
    QGraphicsScene *mScene = nullptr;
    GraphicsView *mGraphicsView = nullptr;
    imageViewer *mItem = nullptr;
    int mFrame = 0;
    int mType = 4;
    // The frame and type of a switch still rendering on the worker.
    bool mSwitchPending = false;
    int mWantFrame = 0;
    int mWantType = 0;
    View *mView = nullptr;
    listViewer *mList = nullptr;
    CompareViewer *mCompare = nullptr;
    FileSystemTree *mTree = nullptr;
    QStackedLayout *mPages = nullptr;
    QDockWidget *mFileSystemDock = nullptr;
    QDockWidget *mFileInfoDock = nullptr;
    QDockWidget *mOutputDock = nullptr;
    QLabel *mLabels[5] = {};
    QLineEdit *mPathBox = nullptr;
    QAction *mOpen = nullptr, *mCompareAction = nullptr, *mNormal = nullptr, *mShort = nullptr, *mMid = nullptr,
            *mLong = nullptr, *mGray = nullptr, *mRgb = nullptr, *mBack = nullptr, *mForward = nullptr,
            *mUp = nullptr, *mHome = nullptr;
    PathHistory mHistory;
    std::shared_ptr<Mailbox> mMailbox = std::make_shared<Mailbox>();
    ViewerWorker mWorker;
    Road mImageRoad;
    Road mCompareRoad;
    qint64 mCompareBudget = CompareBudget::kBytes;
};
