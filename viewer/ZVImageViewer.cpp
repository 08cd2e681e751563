/*
 * Main viewer window: a file-system dock, an info dock, and a stacked layout of file list, image
 * page and compare grid. Opening, rendering, switching and comparing run on the worker through
 * runJob. Each job belongs to a road whose current ticket is compared before and after the work
 * and again on delivery, so superseded results are dropped. Finished callbacks go into a shared
 * mailbox and run on the GUI thread in deliverResults. Directory navigation goes through goToPath
 * and the path history.
 */
#include "ZVImageViewer.h"

#include "CompareViewer.h"
#include "DialogProvider.h"
#include "FileClaim.h"
#include "FileSystemModel.h"
#include "FileSystemTree.h"
#include "GraphicsView.h"
#include "LeftWindow.h"
#include "PixelReadout.h"
#include "View.h"
#include "ViewerSettings.h"
#include "compareViewItem.h"
#include "customFormatDialog.h"
#include "histogramWindow.h"
#include "imageObject.h"
#include "imageViewer.h"
#include "jpgParse.h"
#include "listViewer.h"
#include "outputWindow.h"
#include "renderImage.h"
#include "unknownObject.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGraphicsScene>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QSplitter>
#include <QStackedLayout>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <thread>

namespace {

// What the worker finds when it opens a file.
struct Opened
{
    // Null when the factory recognised nothing in the file.
    std::shared_ptr<imageObject> image;
    RenderedPicture picture; // rendered unless the image needs its format first
};

// Runs body(0 … count − 1) on a few threads of its own; each index writes only its
// own slot, so the outcome does not depend on the thread count.
void forEachInParallel(int count, const std::function<void(int)> &body)
{
    // At least one thread, and no more than the number of items or cores; hardware_concurrency may
    // report 0, and max turns that into 1. Three items on an eight-core machine give the caller
    // plus two helpers.
    const int threads = std::max(1, std::min(count, int(std::thread::hardware_concurrency())));
    std::atomic<int> next{0};
    auto run = [&]() {
        // The atomic increment hands each index to exactly one thread; a thread stops at the first
        // index past count.
        for (int i = next++; i < count; i = next++)
            body(i);
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads; ++t)
        helpers.emplace_back(run);
    // The calling thread takes items as well, so a single-thread run starts no helper.
    run();
    for (std::thread &helper : helpers)
        helper.join();
}

// Makes a read-out label at least as wide as `text` with its widest digit in place of
// every digit, so that no value it shows is cut and it keeps its width as values change.
void fitReadoutLabel(QLabel *label, const QString &text)
{
    const QFontMetrics metrics = label->fontMetrics();
    QChar widestDigit = QLatin1Char('0');
    // On a tie the earlier digit is kept.
    for (char d = '0'; d <= '9'; ++d)
        if (metrics.horizontalAdvance(QLatin1Char(d)) > metrics.horizontalAdvance(widestDigit))
            widestDigit = QLatin1Char(d);
    QString sample = text;
    for (QChar &c : sample)
        if (c.isDigit())
            c = widestDigit;
    // Frame thickness is whatever the widget width exceeds its contents width by.
    const int frame = label->width() - label->contentsRect().width();
    const int needed = metrics.horizontalAdvance(sample) + frame + 2 * label->margin();
    // The minimum width only grows, so the label never shrinks back as shorter values arrive.
    if (needed > label->minimumWidth())
        label->setMinimumWidth(needed);
}

// One compare cell as the worker loads it: its object and the picture it shows.
struct ComparedCell
{
    std::shared_ptr<imageObject> image; // null: the file did not load as it was claimed
    QImage picture;                      // null: the frame did not render
    int frame = 0;
    int type = 0;
};

} // namespace

template<typename Result>
void ZVImageViewer::runJob(Road &road, std::function<Result()> work, std::function<void(Result)> done)
{
    // Taking a ticket makes this job the road's current one; older tickets on the road no longer
    // match.
    const int ticket = road.next();
    auto current = road.current;
    // The job holds its own reference to the mailbox, so it stays valid for as long as the job
    // does.
    auto mailbox = mMailbox;
    // The worker is waited for before the window goes, so `this` outlives every job.
    mWorker.post([this, mailbox, current, ticket, work, done]() {
        // A job superseded while still queued skips its work altogether.
        if (current->load() != ticket)
            return;
        Result result = work();
        // Checked again after the work, so a stale result is not even queued.
        if (current->load() != ticket)
            return;
        {
            std::lock_guard<std::mutex> lock(mailbox->mutex);
            mailbox->finished.push_back([current, ticket, done, result]() {
                // Checked a third time on the GUI thread, since a newer job or cancel may come
                // between queueing and delivery.
                if (current->load() == ticket)
                    done(result);
            });
        }
        // Queued, so deliverResults runs on the window's thread. Several posts may collapse into
        // one delivery, and later calls then find the mailbox empty.
        QMetaObject::invokeMethod(this, "deliverResults", Qt::QueuedConnection);
    });
}

void ZVImageViewer::deliverResults()
{
    std::deque<std::function<void()>> finished;
    {
        std::lock_guard<std::mutex> lock(mMailbox->mutex);
        // Swapping under the lock and running outside it keeps workers free to post while the
        // callbacks run, including callbacks that start new jobs.
        finished.swap(mMailbox->finished);
    }
    for (auto &result : finished)
        result();
}

ZVImageViewer::ZVImageViewer(QWidget *parent)
    : QMainWindow(parent)
{
    // A fresh settings object first, so readSettings loads what other windows wrote.
    ViewerSettings::recreate();
    readSettings();

    // "File System" dock.
    mFileSystemDock = new QDockWidget(tr("File System"), this);
    mFileSystemDock->setObjectName(QStringLiteral("File System"));
    auto *treeHolder = new QWidget;
    auto *treeLayout = new QVBoxLayout(treeHolder);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    treeLayout->setSpacing(0);
    mTree = new FileSystemTree;
    treeLayout->addWidget(mTree);
    mFileSystemDock->setWidget(treeHolder);
    addDockWidget(Qt::LeftDockWidgetArea, mFileSystemDock);
    connect(mTree, &QTreeView::clicked, this, &ZVImageViewer::fileSystemTreeToDir);
    connect(mFileSystemDock->toggleViewAction(), &QAction::triggered, this,
            &ZVImageViewer::setFileSystemDockVisibility);
    connect(mFileSystemDock, &QDockWidget::visibilityChanged, this, &ZVImageViewer::setFileSystemDockVisibility);

    // "File Info" dock.
    mFileInfoDock = new QDockWidget(tr("File Info"), this);
    mFileInfoDock->setObjectName(QStringLiteral("File Info"));
    mInfo = new LeftWindow;
    mFileInfoDock->setWidget(mInfo);
    addDockWidget(Qt::RightDockWidgetArea, mFileInfoDock);

    // The output dock and mLog exist only with this setting; the log slots check mLog for that
    // reason.
    if (ViewerSettings::system().enableLogOutputView) {
        mOutputDock = new QDockWidget(tr("Ouput"), this);
        mOutputDock->setObjectName(QStringLiteral("Ouput"));
        mLog = new outputWindow(this);
        mOutputDock->setWidget(mLog);
        addDockWidget(Qt::RightDockWidgetArea, mOutputDock);
        tabifyDockWidget(mFileInfoDock, mOutputDock);
    }

    // Pages: file list, image, compare grid.
    auto *central = new QWidget;
    central->setObjectName(QStringLiteral("centralWidget"));
    mPages = new QStackedLayout(central);
    mList = new listViewer(this);
    mView = new View;
    // Aliases of the image page's scene and view; the page owns them.
    mScene = mView->scene;
    mGraphicsView = mView->view;
    mCompare = new CompareViewer(this);
    // The order of insertion fixes each page's index in the stacked layout.
    mPages->addWidget(mList);
    mPages->addWidget(mView);
    mPages->addWidget(mCompare);
    setCentralWidget(central);

    mTitle = tr("DORAVAraz ") + QStringLiteral("1.1");
    setWindowTitle(mTitle);

    auto *splitter = new QSplitter;
    // Five status labels in a splitter. The first three are read-outs, widened up front to their
    // widest text so they do not jump as the mouse moves.
    for (int i = 0; i < 5; ++i) {
        mLabels[i] = new QLabel(i < 3 ? QStringLiteral("0, 0") : QString());
        mLabels[i]->setMinimumWidth(50);
        if (i < 3)
            fitReadoutLabel(mLabels[i], PixelReadout::widestText(i));
        splitter->addWidget(mLabels[i]);
    }
    statusBar()->addWidget(splitter);

    QMenu *file = menuBar()->addMenu(tr("&File"));
    mOpen = file->addAction(tr("&Open"), this, &ZVImageViewer::open, QKeySequence::New);
    file->addAction(tr("&Close"), this, &ZVImageViewer::close, QKeySequence::Close);
    file->addAction(tr("&Quit"), qApp, &QApplication::closeAllWindows, QKeySequence::Quit);
    QMenu *edit = menuBar()->addMenu(tr("&Edit"));
    mCompareAction = edit->addAction(tr("Compare"), this, &ZVImageViewer::goCompare);
    QMenu *view = menuBar()->addMenu(tr("&View"));
    QMenu *format = view->addMenu(tr("Format"));
    mGray = format->addAction(tr("Gray"), this, &ZVImageViewer::switchGrayScale);
    mRgb = format->addAction(tr("RGB"), this, &ZVImageViewer::switchRgbScale);
    QMenu *frame = view->addMenu(tr("Frame"));
    mNormal = frame->addAction(tr("Normal"), this, &ZVImageViewer::switchNormal);
    mShort = frame->addAction(tr("Hdr Short"), this, &ZVImageViewer::switchShort);
    mMid = frame->addAction(tr("Hdr Mid"), this, &ZVImageViewer::switchHdrMid);
    mLong = frame->addAction(tr("Hdr Long"), this, &ZVImageViewer::switchHdrLong);
    // Checkable, so updateActions can tick the active frame and type.
    for (QAction *a : {mGray, mRgb, mNormal, mShort, mMid, mLong})
        a->setCheckable(true);
    QMenu *showHide = view->addMenu(tr("Show hide"));
    showHide->addAction(mFileInfoDock->toggleViewAction());
    showHide->addAction(mFileSystemDock->toggleViewAction());

    mBack = new QAction(tr("Back"), this);
    mBack->setObjectName(QStringLiteral("goBack"));
    // Back and Forward are enabled only once the history allows a step.
    mBack->setEnabled(false);
    connect(mBack, &QAction::triggered, this, &ZVImageViewer::pathBack);
    mForward = new QAction(tr("Forward"), this);
    mForward->setObjectName(QStringLiteral("goFrwd"));
    mForward->setEnabled(false);
    connect(mForward, &QAction::triggered, this, &ZVImageViewer::pathForward);
    mUp = new QAction(tr("Go Up"), this);
    mUp->setObjectName(QStringLiteral("up"));
    connect(mUp, &QAction::triggered, this, &ZVImageViewer::pathUp);
    mHome = new QAction(tr("Home"), this);
    mHome->setObjectName(QStringLiteral("home"));
    connect(mHome, &QAction::triggered, this, &ZVImageViewer::pathHome);

    mList->addAction(mOpen);
    mList->addAction(mCompareAction);
    mList->setContextMenuPolicy(Qt::ActionsContextMenu);

    QToolBar *navigation = addToolBar(tr("Navigation Toolbar"));
    navigation->setObjectName(QStringLiteral("Navigation"));
    navigation->addAction(mBack);
    navigation->addAction(mForward);
    navigation->addAction(mUp);
    navigation->addAction(mHome);
    mPathBox = new QLineEdit;
    mPathBox->setMinimumWidth(200);
    mPathBox->setMaximumWidth(600);
    navigation->addWidget(mPathBox);
    connect(mPathBox, &QLineEdit::returnPressed, this, &ZVImageViewer::toolBarToDir);

    connect(mGraphicsView, &GraphicsView::mouseMovePoint, this, &ZVImageViewer::on_mouseMovePoint);

    // The page is switched only when it differs, and the shared page setting is set to the list
    // either way.
    if (ViewerSettings::currentPage() != PageList)
        showPage(PageList);
    ViewerSettings::currentPage() = PageList;
}

ZVImageViewer::~ZVImageViewer()
{
    // Cancelling and waiting here means no worker job touches the window while it is being
    // destroyed.
    cancelWork();
    // Children hide while the base class destroys them (the docks report that): no
    // signal may reach this window's slots by then.
    for (QObject *child : findChildren<QObject *>())
        disconnect(child, nullptr, this, nullptr);
    // The scene goes with the image page; the items and their objects with it.
    mItem = nullptr;
}

void ZVImageViewer::cancelWork()
{
    // Cancelling both roads turns queued jobs into no-ops, so waitIdle returns quickly.
    mImageRoad.cancel();
    mCompareRoad.cancel();
    mWorker.waitIdle();
}

QAction *ZVImageViewer::action(const QString &name) const
{
    // The first action whose text or object name matches wins; null when none does.
    for (QAction *a : {mOpen, mCompareAction, mNormal, mShort, mMid, mLong, mGray, mRgb, mBack, mForward, mUp, mHome})
        if (a->text() == name || a->objectName() == name)
            return a;
    return nullptr;
}

QLabel *ZVImageViewer::statusLabel(int i) const
{
    return i >= 0 && i < 5 ? mLabels[i] : nullptr;
}

int ZVImageViewer::currentPage() const
{
    return mPages->currentIndex();
}

void ZVImageViewer::showPage(int page)
{
    mPages->setCurrentIndex(page);
    ViewerSettings::currentPage() = page;
}

void ZVImageViewer::readSettings()
{
    ViewerSettings::read();
}

void ZVImageViewer::writeSettings()
{
    ViewerSettings::write(saveGeometry());
}

void ZVImageViewer::closeEvent(QCloseEvent *event)
{
    writeSettings();
    // Settings are written before work is cancelled and the window hidden.
    cancelWork();
    hide();
    event->accept();
}

void ZVImageViewer::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A left double-click toggles between the image page and the list, and from the compare grid
    // goes to the image page.
    showPage(currentPage() == PageImage ? PageList : PageImage);
}

// ---- opening and showing ----

void ZVImageViewer::open()
{
    const QString path = DialogProvider::instance()->openFileName(this, QString(), QString(), QString());
    openFile(path);
}

bool ZVImageViewer::openFile(const QString &path)
{
    // An empty path reports an error and signals failure without starting a job.
    if (path.isEmpty()) {
        DialogProvider::instance()->information(this, QStringLiteral("file name error"),
                                                QStringLiteral("file name can not be empty"));
        emit openFinished(false);
        return false;
    }
    openFileAndShow(path, false);
    return true;
}

bool ZVImageViewer::askFormat(imageObject *image)
{
    customFormatDialog dialog(image, this);
    return DialogProvider::instance()->execDialog(&dialog) == QDialog::Accepted;
}

void ZVImageViewer::openFileAndShow(const QString &path, bool showImagePage)
{
    runJob<Opened>(
        mImageRoad,
        [path]() {
            Opened opened;
            opened.image.reset(imageObjectFactory(path));
            // Headerless files are not rendered here: their layout must first be asked on the GUI
            // thread.
            if (opened.image && opened.image->kind() != kKindHeaderless) {
                int frame = 0, type = 0;
                pickTypeAndFrame(opened.image.get(), &frame, &type);
                opened.picture = renderPicture(opened.image.get(), frame, type);
            }
            return opened;
        },
        [this, path, showImagePage](Opened opened) {
            // The factory returned nothing: an unknown file.
            if (!opened.image) {
                DialogProvider::instance()->information(this, QStringLiteral("file unknown"),
                                                        QStringLiteral("file can not be recognized"));
                emit openFinished(false);
                return;
            }
            if (opened.image->kind() != kKindHeaderless) {
                ViewerSettings::lastFile() = path;
                showRendered(opened.image, opened.picture, showImagePage);
                return;
            }
            // The road may be superseded while the dialog runs: its ticket is checked again.
            const int ticket = mImageRoad.current->load();
            if (!askFormat(opened.image.get()) || mImageRoad.current->load() != ticket) {
                emit openFinished(false);
                return;
            }
            ViewerSettings::lastFile() = path;
            std::shared_ptr<imageObject> image = opened.image;
            // A second job on the same road renders the file with the chosen layout.
            runJob<RenderedPicture>(
                mImageRoad,
                [image]() {
                    int frame = 0, type = 0;
                    pickTypeAndFrame(image.get(), &frame, &type);
                    return renderPicture(image.get(), frame, type);
                },
                [this, image, showImagePage](RenderedPicture picture) {
                    showRendered(image, picture, showImagePage);
                });
        });
}

void ZVImageViewer::showRendered(std::shared_ptr<imageObject> image, const RenderedPicture &picture,
                                 bool showImagePage)
{
    // A failed render still switches to the image page when asked, leaving the previous scene in
    // place.
    if (picture.image.isNull()) {
        DialogProvider::instance()->warning(this, QStringLiteral("Error"), QStringLiteral("Can not show the image."));
        if (showImagePage && currentPage() != PageImage)
            showPage(PageImage);
        emit openFinished(false);
        return;
    }
    // The old item goes first; the new one takes the shown frame and type from the picture.
    clearScene();
    auto *item = new imageViewer(image);
    item->adoptImage(picture.image, picture.frame, picture.type);
    mItem = item;
    mFrame = item->currentFrame();
    mType = item->currentType();
    mScene->addItem(item);
    mView->fitToView();
    if (ViewerSettings::system().drawDebugRect)
        mView->addDebugRect();
    // The info dock, the menu checks and the histogram all follow the new image.
    mInfo->refresh(image.get());
    updateActions(image.get());
    showHistogramOf(picture);
    if (showImagePage && currentPage() != PageImage)
        showPage(PageImage);
    emit openFinished(true);
}

void ZVImageViewer::clearScene()
{
    mItem = nullptr;
    mSwitchPending = false;
    const QList<QGraphicsItem *> items = mScene->items();
    for (QGraphicsItem *item : items) {
        // Only top-level items are deleted; deleting a parent deletes its children, so deleting a
        // child here would delete it twice.
        if (item->parentItem())
            continue;
        mScene->removeItem(item);
        delete item;
    }
}

void ZVImageViewer::updateActions(imageObject *image)
{
    if (!image)
        return;
    mGray->setEnabled(image->supportsType(kTypeGray));
    mRgb->setEnabled(image->supportsType(kTypeRgb));
    mNormal->setEnabled(image->supportsFrame(kFrameNormal));
    mShort->setEnabled(image->supportsFrame(kFrameHdrShort));
    mMid->setEnabled(image->supportsFrame(kFrameHdrMid));
    mLong->setEnabled(image->supportsFrame(kFrameHdrLong));
    // mFrame and mType are tested bit by bit: an mFrame of 2 ticks only Hdr Short.
    mNormal->setChecked(mFrame & 1);
    mShort->setChecked(mFrame & 2);
    mMid->setChecked(mFrame & 4);
    mLong->setChecked(mFrame & 8);
    mGray->setChecked(mType & 4);
    mRgb->setChecked(mType & 2);
}

void ZVImageViewer::showHistogramOf(const RenderedPicture &picture)
{
    mInfo->histogram()->showHistogram(picture.histogramMode, picture.channels, picture.lows, picture.highs);
}

void ZVImageViewer::close()
{
    // Cancelling the road stops a pending open or switch from showing after the scene is cleared.
    mImageRoad.cancel();
    clearScene();
}

void ZVImageViewer::browse()
{
}

void ZVImageViewer::showhistogram()
{
}

void ZVImageViewer::saveraw()
{
    DialogProvider::instance()->question(nullptr, QStringLiteral("warning"), QStringLiteral("Content"));
}

void ZVImageViewer::updateActiveSubWindow(QMdiSubWindow *)
{
    // The window has no MDI area: nothing to follow.
}

void ZVImageViewer::on_mouseMovePoint(QPoint point)
{
    const PixelReadout r = PixelReadout::at(mGraphicsView, point);
    setReadout(0, r.viewport);
    setReadout(1, r.scene);
    // Over empty space the third label keeps its last text.
    if (r.hasItem)
        setReadout(2, r.item);
}

void ZVImageViewer::setReadout(int label, const QString &text)
{
    // The label is widened before the text is set, so the text is never cut.
    fitReadoutLabel(mLabels[label], text);
    mLabels[label]->setText(text);
}

// ---- frame and type ----

void ZVImageViewer::switchTo(int frame, int type, const QString &failure)
{
    // With no image shown there is nothing to switch: report failure at once.
    if (!mItem) {
        DialogProvider::instance()->warning(this, QStringLiteral("Error"), failure);
        emit switchFinished(false);
        return;
    }
    // A switch still rendering counts as done: Gray then Hdr Long gives the long frame in gray.
    const int baseFrame = mSwitchPending ? mWantFrame : mItem->currentFrame();
    const int baseType = mSwitchPending ? mWantType : mItem->currentType();
    // A zero keeps that part of the base, so each menu command changes only the frame or only the
    // type.
    const int newFrame = frame == 0 ? baseFrame : frame;
    const int newType = type == 0 ? baseType : type;
    // Already what the item shows: no render, and any pending switch is dropped.
    if (newFrame == mItem->currentFrame() && newType == mItem->currentType()) {
        mImageRoad.cancel(); // a switch still rendering is no longer wanted
        mSwitchPending = false;
        mFrame = newFrame;
        mType = newType;
        updateActions(mItem->object());
        emit switchFinished(true);
        return;
    }
    // The shared pointer keeps the object alive in the worker even if the item is deleted
    // meanwhile.
    std::shared_ptr<imageObject> image = mItem->sharedObject();
    imageViewer *item = mItem;
    mSwitchPending = true;
    mWantFrame = newFrame;
    mWantType = newType;
    runJob<RenderedPicture>(
        mImageRoad, [image, newFrame, newType]() { return renderPicture(image.get(), newFrame, newType); },
        [this, item, failure](RenderedPicture picture) {
            // Cleared first so later switches start from the item again, success or failure.
            mSwitchPending = false;
            // A newer open or close takes the road, so the item is still the current one.
            if (picture.image.isNull() || item != mItem) {
                DialogProvider::instance()->warning(this, QStringLiteral("Error"), failure);
                emit switchFinished(false);
                return;
            }
            item->adoptImage(picture.image, picture.frame, picture.type);
            mFrame = picture.frame;
            mType = picture.type;
            updateActions(item->object());
            showHistogramOf(picture);
            emit switchFinished(true);
        });
}

void ZVImageViewer::switchNormal()
{
    switchTo(kFrameNormal, 0, QStringLiteral("Can not set frame mode to linrear"));
}

void ZVImageViewer::switchShort()
{
    switchTo(kFrameHdrShort, 0, QStringLiteral("Can not set frame mode to hdrshort"));
}

void ZVImageViewer::switchHdrMid()
{
    switchTo(kFrameHdrMid, 0, QStringLiteral("Can not set frame mode to hdr mid"));
}

void ZVImageViewer::switchHdrLong()
{
    switchTo(kFrameHdrLong, 0, QStringLiteral("Can not set frame mode to hdr long"));
}

void ZVImageViewer::switchGrayScale()
{
    switchTo(0, kTypeGray, QStringLiteral("Can not set frame type to grayscale"));
}

void ZVImageViewer::switchRgbScale()
{
    switchTo(0, kTypeRgb, QStringLiteral("Can not set frame type to rgb"));
}

// ---- file list and compare grid ----

void ZVImageViewer::listViewerDoubleClicked(const QModelIndex &idx)
{
    // An empty path goes through openFile only for its error message and failure signal.
    const QString path = mList->fileModel()->filePath(idx);
    if (path.isEmpty()) {
        openFile(path);
        return;
    }
    openFileAndShow(path, true);
}

void ZVImageViewer::compareViewerDoubleClicked()
{
    if (currentPage() != PageList)
        showPage(PageList);
}

void ZVImageViewer::compareViewerMouseMove(QPoint point, bool press)
{
    setReadout(0, QString::asprintf("(%d, %d)[%d]", point.x(), point.y(), press ? 1 : 0));
}

void ZVImageViewer::compareViewerMouseMoveXY(int x, int y)
{
    if (mLog)
        mLog->append(QString::asprintf("[%d, %d]", x, y));
}

void ZVImageViewer::compareViewerMouseMoveDeltaXY(int x, int y)
{
    if (mLog)
        mLog->append(QString::asprintf("Delta[%d, %d]", x, y));
}

void ZVImageViewer::goCompare()
{
    const QModelIndexList selected = mList->selectionModel()->selectedIndexes();
    // Fewer than two or more than kMaxImages selected files stop the compare before any job runs.
    if (selected.size() < 2) {
        DialogProvider::instance()->warning(this, QStringLiteral("Warn"),
                                            QStringLiteral("Plaese select at least  two image!!!"));
        emit compareFinished(false);
        return;
    }
    if (selected.size() > CompareLayout::kMaxImages) {
        DialogProvider::instance()->warning(this, QStringLiteral("Warn"),
                                            QStringLiteral("Please select at most eight images!"));
        emit compareFinished(false);
        return;
    }
    QStringList paths;
    for (const QModelIndex &index : selected)
        paths << mList->fileModel()->filePath(index);
    // Only the headers are read first: what each file claims decides, in selection
    // order, which are loaded, before anything is decoded.
    runJob<QVector<FileClaim>>(
        mCompareRoad,
        [paths]() {
            QVector<FileClaim> claims(paths.size());
            // Each index writes only its own claim, so the claims keep selection order.
            forEachInParallel(paths.size(), [&](int i) { claims[i] = claimFile(paths[i]); });
            return claims;
        },
        [this, paths](QVector<FileClaim> claims) { loadCompare(paths, claims); });
}

void ZVImageViewer::loadCompare(const QStringList &paths, const QVector<FileClaim> &claims)
{
    const int n = paths.size();
    // A file the factory refuses ends the compare while the grid shown is untouched.
    for (const FileClaim &claim : claims)
        if (claim.kind < 0) {
            DialogProvider::instance()->information(this, QStringLiteral("file unknown"),
                                                    QStringLiteral("file can not be recognized"));
            emit compareFinished(false);
            return;
        }
    QVector<PictureLoadCost> costs(n);
    for (int i = 0; i < n; ++i)
        costs[i] = claims[i].cost;
    const qint64 budget = mCompareBudget;
    // Admission picks, in selection order, which files fit the byte budget; refused ones become
    // empty cells.
    const QVector<bool> admitted = CompareBudget::admit(costs, budget);
    // The layouts of headerless files are asked before anything is loaded, so that each
    // file is loaded and rendered in one step. The road may be superseded meanwhile.
    const int ticket = mCompareRoad.current->load();
    QVector<UnknownLayout> layouts(n);
    for (int i = 0; i < n; ++i) {
        if (!admitted[i] || claims[i].kind != kKindHeaderless)
            continue;
        // A probe on the path only collects the layout; the worker builds its own object with it.
        unknownObject probe(paths[i]);
        if (!askFormat(&probe) || mCompareRoad.current->load() != ticket) {
            emit compareFinished(false);
            return;
        }
        layouts[i] = probe.layout();
    }
    // The grid shown holds its pictures until the new one replaces it: it stays while
    // the new compare fits beside it; otherwise it lets go of them first and shows
    // stills of them until the new grid stands.
    const qint64 shown = mCompare->heldBytes();
    // The old grid stays when subtracting its bytes changes nothing: with budget 100, 30 bytes
    // shown and costs 40 and 20, the same files are admitted under 70, so it stays.
    const bool keepShown = shown == 0 || CompareBudget::admit(costs, budget - shown) == admitted;
    bool released = false;
    if (!keepShown) {
        mCompare->releasePictures();
        released = true;
    }
    // Groups are loaded one after another, each in parallel, within the budget left.
    const QVector<QVector<int>> groups = CompareBudget::groups(costs, admitted, keepShown ? budget - shown : budget);
    emit compareLoading();
    runJob<QVector<ComparedCell>>(
        mCompareRoad,
        [paths, claims, layouts, groups]() {
            QVector<ComparedCell> cells(paths.size());
            for (const QVector<int> &group : groups)
                forEachInParallel(group.size(), [&](int k) {
                    const int i = group[k];
                    // Every file is opened again here, since the claim read only headers.
                    std::shared_ptr<imageObject> image(imageObjectFactory(paths[i]));
                    // A picture that did not decode is costed for what it claimed, not
                    // for what it became: it is not shown.
                    if (!image || image->kind() != claims[i].kind)
                        return;
                    if (image->kind() == kKindHeaderless)
                        static_cast<unknownObject *>(image.get())->setLayout(layouts[i]);
                    int frame = 0, type = 0;
                    pickTypeAndFrame(image.get(), &frame, &type);
                    // A decoded picture is shown from its own pixels: the budget
                    // counts one copy of them.
                    cells[i].picture = renderShared(image, frame, type);
                    cells[i].frame = frame;
                    cells[i].type = type;
                    cells[i].image = std::move(image);
                });
            return cells;
        },
        [this, paths, admitted, released](QVector<ComparedCell> loaded) {
            // An admitted file that produced no object fails the compare as a whole.
            for (int i = 0; i < loaded.size(); ++i)
                if (admitted.value(i) && !loaded[i].image) {
                    DialogProvider::instance()->information(this, QStringLiteral("file unknown"),
                                                            QStringLiteral("file can not be recognized"));
                    // Released pictures left only stills, so the grid is cleared and, if shown,
                    // left for the list.
                    if (released) {
                        // The stills of the grid let go of stand for nothing now.
                        mCompare->clearGrid();
                        if (currentPage() == PageCompare)
                            showPage(PageList);
                    }
                    emit compareFinished(false);
                    return;
                }
            QVector<std::shared_ptr<imageObject>> images(loaded.size());
            for (int i = 0; i < loaded.size(); ++i)
                images[i] = loaded[i].image;
            // Refused files have null images, and their cells get only the caption below.
            mCompare->buildGrid(images);
            const QVector<compareViewItem *> &cells = mCompare->cells();
            bool refused = false;
            for (int i = 0; i < cells.size() && i < loaded.size(); ++i) {
                if (!admitted.value(i)) {
                    // An empty cell titled with the file it stands for.
                    cells[i]->setCaptionPath(paths.value(i));
                    refused = true;
                    continue;
                }
                // Admitted cells show what the worker rendered, with no further decoding here.
                cells[i]->loadRendered(loaded[i].picture, loaded[i].frame, loaded[i].type);
            }
            if (currentPage() != PageCompare)
                showPage(PageCompare);
            if (refused)
                DialogProvider::instance()->information(this, QStringLiteral("file unknown"),
                                                        QStringLiteral("file can not be recognized"));
            emit compareFinished(true);
        });
}

// ---- docks and log ----

void ZVImageViewer::setFileSystemDockVisibility()
{
    // Wired to both the toggle action and visibility changes, so the setting follows every change.
    ViewerSettings::fileSystemDockVisible() = mFileSystemDock->isVisible();
}

void ZVImageViewer::setFileInfoDockVisibility()
{
    ViewerSettings::fileInfoDockVisible() = mFileInfoDock->isVisible();
}

void ZVImageViewer::addLog(QString text)
{
    if (mLog)
        mLog->append(text);
}

// ---- directories and history ----

void ZVImageViewer::syncHistoryActions()
{
    mBack->setEnabled(mHistory.canBack());
    mForward->setEnabled(mHistory.canForward());
}

void ZVImageViewer::pushPath(const QString &path)
{
    // Whether the push recorded anything is ignored; the buttons are refreshed from the history
    // state.
    mHistory.push(path);
    syncHistoryActions();
}

void ZVImageViewer::goToPath(const QString &path)
{
    // Tree, path box, file list and history all follow one path, in that order.
    mTree->setCurrentIndex(mTree->fileModel()->index(path));
    ViewerSettings::currentDirectory() = path;
    mPathBox->setText(path);
    showDirectory(mList, path);
    pushPath(path);
}

void ZVImageViewer::pathBack()
{
    if (!mHistory.canBack())
        return;
    // back() clears the record flag, so goToPath's push of the same path is skipped and the index
    // stays where the step left it.
    goToPath(mHistory.back());
    syncHistoryActions();
}

void ZVImageViewer::pathForward()
{
    if (!mHistory.canForward())
        return;
    goToPath(mHistory.forward());
    syncHistoryActions();
}

void ZVImageViewer::pathUp()
{
    // The parent of the current directory, taken as the directory part of its path.
    goToPath(QFileInfo(ViewerSettings::currentDirectory()).dir().absolutePath());
}

void ZVImageViewer::pathHome()
{
    goToPath(QDir::homePath());
}

void ZVImageViewer::fileSystemTreeToDir(const QModelIndex &)
{
    const QModelIndexList rows = mTree->selectionModel()->selectedRows(0);
    // With nothing selected the path is empty and is still shown and pushed.
    const QString path = rows.isEmpty() ? QString() : QFileInfo(mTree->fileModel()->filePath(rows.first())).absoluteFilePath();
    ViewerSettings::currentDirectory() = path;
    mPathBox->setText(path);
    showDirectory(mList, path);
    pushPath(path);
}

void ZVImageViewer::toolBarToDir()
{
    const QString text = mPathBox->text();
    const QDir dir(text);
    // Only an existing, readable directory is taken; anything else gives a warning and the box
    // falls back to the current directory.
    if (!text.isEmpty() && dir.exists() && dir.isReadable()) {
        ViewerSettings::currentDirectory() = text;
        mPathBox->setText(text);
        showDirectory(mList, text);
        pushPath(text);
        const QModelIndex index = mTree->fileModel()->index(text);
        if (index.isValid()) {
            mTree->setCurrentIndex(index);
            mTree->scrollTo(index);
        }
        return;
    }
    DialogProvider::instance()->warning(this, QStringLiteral("Error"), tr("Invalid Path:") + QStringLiteral(" ") + text);
    mPathBox->setText(ViewerSettings::currentDirectory());
}
