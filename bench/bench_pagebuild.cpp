// Building a page of cells, from UIGenerator::GeneratePage to the finished page, for
// three pages of an in-memory document, each beside a reference measured in the same
// iterations, once without and once with the page's first paint:
//
//   StructPage         a struct of 300 leaf members (u8, s16, f32, bool, enum and
//                      string in turn): one "Param" cell of 300 rows
//   OneSelectorList    a group holding one struct_list of 13 entities x 30 members:
//                      one one-selector cell, 13 pages of 30 rows
//   DoubleIndexList    a group holding one double_index_list of 5 outer entities (a
//                      string ui_module_param='index1' and the inner list) x 13 inner
//                      entities x 20 members (one of them ui_module_param='index2'):
//                      one two-selector cell, 65 pages of 19 rows
//
// Ours: GeneratePage(group, false), then events are processed until the generator's
// tasks have all returned (runningTasks() == 0) and the GUI queue is drained once more,
// so every cell and row the task sent has been built.
//
// Reference ("direct"): the same widget set built in one loop on the GUI thread: the
// cell made with CreateDataCell / CreateDataCellOneCombo / CreateDataCellTwoCombo and
// the rows with the row slots (AppendData*, TwoComboCell*, ShowHideDataCell) called
// directly, from a plan made beforehand (the planning is not in the reference), no pool,
// no queued calls. The ratio thus shows what the pool task, its planning and the
// queued and blocking calls cost on top of making the widgets.
//
// How to read the figures: "Time" is ours per iteration. direct_ms is the reference per
// iteration, ratio_vs_direct is ours divided by the reference (sums over all iterations;
// the two take turns going first, after one untimed build each), plan_ms is the
// planning of the page alone on the GUI thread (measured outside both), widgets is the
// number of widgets the page adds (QApplication::allWidgets() after the build minus
// before) and direct_widgets the same for the reference; the two must be equal. Between
// builds the page is cleared and the released widgets deleted, outside the timing.
// The CPU column counts the whole process over the whole iteration (both builds, the
// pool thread and the clearing); only "Time" and the counters are per build.
//
// The page sits in a window laid out as the main window's page area: a scroll area
// (vertical scroll bar always on, resizable contents) whose contents hold the page
// widget with its FlowLayout in two grid layouts; 1200 x 900 pixels.
//
//   <page>            the window is never shown, so no layout pass or painting is in
//                     either figure.
//   <page>FirstPaint  the window is shown (offscreen); each build is followed, in the
//                     timing, by the settling of the layout (posted events processed,
//                     paints of the window included, until the page's and the scroll
//                     area contents' geometry stay the same) and the first paint of what
//                     the window shows, QWidget::grab() of the window, with the cells'
//                     150 ms fade-in taken to its end (the 150 ms are in neither
//                     figure; at opacity 0 a cell paints nothing). painted_px is the
//                     page's height in pixels after the build, direct_painted_px the
//                     same for the reference; ratio_goal is the ratio asked for.
#include "BenchWindow.h"
#include "DataCell.h"
#include "DataCellOneCombo.h"
#include "DataCellTwoCombo.h"
#include "FlowLayout.h"
#include "IQModel.h"
#include "JsonParser.h"
#include "PagePlan.h"
#include "TuningHost.h"
#include "UIGenerator.h"

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kGoal = 1.5;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The generator and the loader write a diagnostic line now and then; keep warnings.
void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

// ---- the document -------------------------------------------------------------------

// One leaf member of the document: its value and, for the UI description, its attribute.
struct Leaf
{
    QByteArray name;
    QByteArray value;
    QByteArray attr;
};

// The i-th leaf of a mixed run: u8, s16, f32, bool, enum, string in turn by i; the
// value also varies with seed (entities of a list differ in values, not in kinds).
Leaf mixedLeaf(const QByteArray &name, int i, int seed = 0)
{
    const QByteArray alias = "alias='" + name + "' ";
    const int v = i + seed;
    switch (i % 6) {
    case 0:
        return {name, QByteArray::number((v * 7) % 256), alias + "type='u8' range='[0,255]' digit='[0]'"};
    case 1:
        return {name, QByteArray::number(-((v * 13) % 1000)), alias + "type='s16' range='[-1000,1000]'"};
    case 2:
        return {name, QByteArray::number((v % 40) * 0.125), alias + "type='f32' range='[0,8]' digit='[3]'"};
    case 3:
        return {name, QByteArray::number(v % 2), alias + "type='bool'"};
    case 4: {
        static const char *names[] = {"AUTO", "MANUAL", "SEMI"};
        return {name, QByteArray("\"") + names[v % 3] + "\"",
                alias + "type='enum' enum_def='BenchMode' default='[AUTO, MANUAL, SEMI]'"};
    }
    default:
        return {name, "\"text_" + QByteArray::number(v) + "\"", alias + "type='string'"};
    }
}

// Members of one object; with ui the attribute strings go beside the values.
QByteArray members(const QList<Leaf> &leaves, bool ui)
{
    QByteArray out;
    for (const Leaf &leaf : leaves) {
        if (!out.isEmpty())
            out += ',';
        out += '"' + leaf.name + "\":" + leaf.value;
        if (ui)
            out += ",\"@" + leaf.name + "\":\"" + leaf.attr + '"';
    }
    return out;
}

QByteArray attrMember(const QByteArray &name, const QByteArray &attr)
{
    return ",\"@" + name + "\":\"" + attr + '"';
}

// (a) /flat: 300 leaves.
QByteArray flatGroup(bool ui)
{
    QList<Leaf> leaves;
    for (int i = 0; i < 300; ++i)
        leaves << mixedLeaf("p" + QByteArray::number(i), i);
    QByteArray out = "\"flat\":{" + members(leaves, ui) + '}';
    if (ui)
        out += attrMember("flat", "alias='Flat' type='struct'");
    return out;
}

// (b) /one/list: 13 entities of 30 members (one entity, the template, in the UI description).
QByteArray oneSelectorGroup(bool ui)
{
    QByteArray items;
    const int entities = ui ? 1 : 13;
    for (int e = 0; e < entities; ++e) {
        QList<Leaf> leaves;
        for (int i = 0; i < 30; ++i)
            leaves << mixedLeaf("m" + QByteArray::number(i), i, e);
        if (!items.isEmpty())
            items += ',';
        items += '{' + members(leaves, ui) + '}';
    }
    QByteArray out = "\"one\":{\"list\":[" + items + ']';
    if (ui)
        out += attrMember("list", "alias='List' type='struct_list'");
    out += '}';
    if (ui)
        out += attrMember("one", "alias='One' type='struct'");
    return out;
}

// (c) /two/iso: 5 outer entities (index1 string + inner list) x 13 inner entities of 20
// members, the first of which is the index2 gain.
QByteArray doubleIndexGroup(bool ui)
{
    const int outer = ui ? 1 : 5;
    const int inner = ui ? 1 : 13;
    QByteArray outerItems;
    for (int o = 0; o < outer; ++o) {
        QByteArray innerItems;
        for (int n = 0; n < inner; ++n) {
            QList<Leaf> leaves;
            leaves << Leaf{"gain", QByteArray::number(1 << n),
                           "alias='Gain' type='f32' range='[1,65536]' digit='[1]' ui_module_param='index2'"};
            for (int i = 0; i < 19; ++i)
                leaves << mixedLeaf("q" + QByteArray::number(i), i, n + o);
            if (!innerItems.isEmpty())
                innerItems += ',';
            innerItems += '{' + members(leaves, ui) + '}';
        }
        QByteArray item = "\"mode\":\"mode_" + QByteArray::number(o) + '"';
        if (ui)
            item += attrMember("mode", "alias='Mode' type='string' ui_module_param='index1'");
        item += ",\"per\":[" + innerItems + ']';
        if (ui)
            item += attrMember("per", "alias='Per gain' type='struct_list'");
        if (!outerItems.isEmpty())
            outerItems += ',';
        outerItems += '{' + item + '}';
    }
    QByteArray out = "\"two\":{\"iso\":[" + outerItems + ']';
    if (ui)
        out += attrMember("iso", "alias='ISO' type='struct_list' ui_module='double_index_list'");
    out += '}';
    if (ui)
        out += attrMember("two", "alias='Two' type='struct'");
    return out;
}

QByteArray document(bool ui)
{
    QByteArray doc = R"({"main_scene":[{"name":"Normal","sub_scene":[{"name":"day","scene_isp21":{)";
    doc += flatGroup(ui) + ',' + oneSelectorGroup(ui) + ',' + doubleIndexGroup(ui);
    doc += "}}]}]";
    if (ui)
        doc += R"(,"@enum":{"BenchMode":{"AUTO":0,"MANUAL":1,"SEMI":2}})";
    doc += '}';
    return doc;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// ---- the host -----------------------------------------------------------------------

// The main window as the generator sees it: the model of the document above and a page
// with a flow layout in a scroll area, as in the main window; no link to a board.
class Host : public QWidget, public TuningHost
{
    Q_OBJECT
    Q_INTERFACES(TuningHost)

public:
    Host() : model(std::make_shared<IQModel>())
    {
        generator = new UIGenerator(this);
        auto *outer = new QGridLayout(this);
        scrollArea = new QScrollArea(this);
        scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        scrollArea->setWidgetResizable(true);
        outer->addWidget(scrollArea, 0, 0);
        auto *contents = new QWidget;
        auto *grid = new QGridLayout(contents);
        grid->setContentsMargins(2, 2, 2, 2);
        grid->setSpacing(5);
        auto *inner = new QGridLayout;
        inner->setContentsMargins(2, 2, 2, 2);
        inner->setSpacing(5);
        grid->addLayout(inner, 0, 0);
        page = new QWidget(contents);
        inner->addWidget(page, 0, 0);
        scrollArea->setWidget(contents);
        pageLayout = new FlowLayout(page, -1, -1, -1);
        generator->pageLayout = pageLayout;
        resize(1200, 900);
    }
    ~Host() override
    {
        delete scrollArea;
        delete generator;
    }

    bool load(QString *error)
    {
        if (!dir.isValid()) {
            *error = QStringLiteral("no temporary folder");
            return false;
        }
        const QString ui = dir.filePath(QStringLiteral("ui.json"));
        const QString iq = dir.filePath(QStringLiteral("iq.json"));
        if (!writeFile(ui, document(true)) || !writeFile(iq, document(false))) {
            *error = QStringLiteral("can not write the documents");
            return false;
        }
        JsonParser parser(model.get());
        if (!parser.loadUIFile(ui) || !parser.NewIQ(iq, QStringLiteral("/main_scene/0/sub_scene/0"))) {
            *error = parser.lastError();
            return false;
        }
        enums = JsonParser::parseEnumTable(ui);
        return true;
    }

    IQModel *tuningModel() const override { return model.get(); }
    std::shared_ptr<IQModel> tuningModelShared() const override { return model; }
    const EnumTable &tuningEnumTable() const override { return enums; }
    cJSON *sceneBaselineDoc() const override { return nullptr; }
    cJSON *documentBaselineDoc() const override { return nullptr; }
    QPointer<UIGenerator> replyTargetGenerator() const override { return generator; }
    void setReplyTargetGenerator(UIGenerator *) override {}
    int pendingReadKind() const override { return 0; }
    void setPendingReadKind(int) override {}
    QTcpSocket *toolServerSocket() const override { return nullptr; }
    bool autoWriteEnabled() const override { return false; }
    QWidget *nudgeWidget() const override { return const_cast<Host *>(this); }
    int writeToToolServer(const char *, qulonglong) override { return 1; }

    // Empties the page and deletes what it held.
    void clear()
    {
        generator->clearPage();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::sendPostedEvents();
    }

    QTemporaryDir dir;
    std::shared_ptr<IQModel> model;
    EnumTable enums;
    UIGenerator *generator = nullptr;
    QScrollArea *scrollArea = nullptr;
    QWidget *page = nullptr;
    FlowLayout *pageLayout = nullptr;
};

// Made on first use, when the application exists; deleted before it goes.
std::unique_ptr<Host> gHost;
QString gLoadError;

Host *sharedHost(QString *error)
{
    if (!gHost) {
        gHost = std::make_unique<Host>();
        if (!gHost->load(&gLoadError) && gLoadError.isEmpty())
            gLoadError = QStringLiteral("the document did not load");
    }
    *error = gLoadError;
    return gHost.get();
}

// ---- the two builds -----------------------------------------------------------------

// Ours: the page through the generator's task, until it is finished.
void generatePage(UIGenerator *generator, IQGroup *group)
{
    generator->GeneratePage(group, false);
    while (generator->runningTasks() > 0)
        QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

// The reference: the planned cells made with the generator's slots, called in the order
// the task would call them. False when a row kind comes up that the documents here do
// not make.
bool buildDirect(UIGenerator *g, const QList<PagePlan::Cell> &cells)
{
    using PagePlan::CellKind;
    using PagePlan::RowKind;
    using PagePlan::Variant;
    for (const PagePlan::Cell &cell : cells) {
        QWidget *w = nullptr;
        switch (cell.kind) {
        case CellKind::Cell: w = g->CreateDataCell(g, cell.tag, cell.title, -1, 0); break;
        case CellKind::CellOneCombo: w = g->CreateDataCellOneCombo(g, cell.tag, cell.title, -1, 0); break;
        case CellKind::CellTwoCombo: w = g->CreateDataCellTwoCombo(g, cell.tag, cell.title, -1, 0); break;
        }
        if (!w)
            return false;
        g->ShowHideDataCell(w, false);
        for (const PagePlan::Row &r : cell.rows) {
            if (r.hidden && r.kind != RowKind::HeaderLabel && r.kind != RowKind::HeaderEntry)
                continue;
            const bool one = r.variant == Variant::OneCombo;
            const bool two = r.variant == Variant::TwoCombo;
            switch (r.kind) {
            case RowKind::Switch:
                if (two) g->AppendDataBoolButtonTwoCombo(w, r.page, r.tag, r.label, r.boolValue);
                else if (one) g->AppendDataBoolButtonOneCombo(w, r.page, r.tag, r.label, r.boolValue);
                else g->AppendDataBoolButton(w, r.page, r.tag, r.label, r.boolValue);
                break;
            case RowKind::Choice:
                if (two) g->AppendDataComboBoxTwoCombo(w, r.page, r.tag, r.label, r.items, r.currentIndex);
                else if (one) g->AppendDataComboBoxOneCombo(w, r.page, r.tag, r.label, r.items, r.currentIndex);
                else g->AppendDataComboBox(w, r.page, r.tag, r.label, r.items, r.currentIndex);
                break;
            case RowKind::Text:
                if (two) g->AppendDataLineEditTwoCombo(w, r.page, r.tag, r.label, r.text);
                else if (one) g->AppendDataLineEditOneCombo(w, r.page, r.tag, r.label, r.text);
                else g->AppendDataLineEdit(w, r.page, r.tag, r.label, r.text);
                break;
            case RowKind::Number:
                if (two)
                    g->AppendDataSpinAndSlideTwoCombo(w, r.page, r.tag, r.label, r.value, r.value, r.minValue,
                                                      r.maxValue, r.digit, r.dataType);
                else if (one)
                    g->AppendDataSpinAndSlideOneCombo(w, r.page, r.tag, r.label, r.value, r.value, r.minValue,
                                                      r.maxValue, r.digit, r.dataType);
                else
                    g->AppendDataSpinAndSlide(w, r.page, r.tag, r.label, r.value, r.value, r.minValue, r.maxValue,
                                              r.digit, r.dataType);
                break;
            case RowKind::HeaderLabel:
                g->TwoComboCellSetLabelText(w, r.text, r.headerIndex);
                break;
            case RowKind::HeaderEntry:
                g->TwoComboCellAppendComboText(w, r.text, r.headerIndex);
                break;
            default:
                return false;
            }
        }
        g->ShowHideDataCell(w, true);
    }
    QCoreApplication::sendPostedEvents();
    return true;
}

int widgetCount()
{
    return QApplication::allWidgets().size();
}

// Lets the layout settle as the event loop would: posted events (layout requests,
// moves, resizes, the window's paints) are processed until the page and the scroll
// area's contents keep their geometry over a whole pass.
void settle(Host *host)
{
    QRect page;
    QRect contents;
    for (int pass = 0; pass < 50; ++pass) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        const QRect nowPage = host->page->geometry();
        const QRect nowContents = host->scrollArea->widget()->geometry();
        if (pass > 0 && nowPage == page && nowContents == contents)
            return;
        page = nowPage;
        contents = nowContents;
    }
}

// The first paint of what the window shows, once the layout has settled. Plain and
// two-selector cells fade in over 150 ms; the fades are taken to their end first, so
// that the grab paints what the page shows once they are over (at opacity 0 a cell
// paints nothing).
void settleAndPaint(Host *host)
{
    settle(host);
    for (QGraphicsOpacityEffect *effect : host->page->findChildren<QGraphicsOpacityEffect *>())
        for (QPropertyAnimation *fade : effect->findChildren<QPropertyAnimation *>())
            if (fade->state() == QAbstractAnimation::Running)
                fade->setCurrentTime(fade->totalDuration());
    const QPixmap shot = host->grab();
    benchmark::DoNotOptimize(shot.cacheKey());
}

void BM_PageBuild(benchmark::State &state, const char *groupPath, bool paint)
{
    QString error;
    Host *host = sharedHost(&error);
    if (!error.isEmpty()) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    IQGroup *group = host->model->getGroup(QString::fromLatin1(groupPath));
    if (!group) {
        state.SkipWithError("group not found");
        return;
    }
    UIGenerator *generator = host->generator;
    if (paint) {
        host->show();
        settle(host);
    }

    // The plan the reference builds from, made once.
    const QList<PagePlan::Cell> plan = PagePlan::Planner(host->model.get(), host->enums).planPage(group);

    double oursMs = 0;
    double directMs = 0;
    double planMs = 0;
    int widgets = 0;
    int directWidgets = 0;
    int paintedPx = 0;
    int directPaintedPx = 0;
    // Clears the page, and settles the shown window so that the next build starts alike.
    auto clear = [host, paint] {
        host->clear();
        if (paint)
            settle(host);
    };
    // One build each way before the timing: fonts, styles and the pool's thread are warm.
    clear();
    generatePage(generator, group);
    if (paint)
        settleAndPaint(host);
    clear();
    if (!buildDirect(generator, plan)) {
        host->hide();
        state.SkipWithError("the plan holds a row kind the reference does not build");
        return;
    }
    if (paint)
        settleAndPaint(host);
    clear();
    bool oursFirst = true;
    for (auto _ : state) {
        // The two builds take turns going first, so neither always finds the heap and the
        // caches the other left.
        double ours = 0;
        bool built = true;
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == oursFirst) {
                const int before = widgetCount();
                const Clock::time_point start = Clock::now();
                generatePage(generator, group);
                if (paint)
                    settleAndPaint(host);
                ours = msSince(start);
                widgets = widgetCount() - before;
                paintedPx = host->page->height();
            } else {
                const int before = widgetCount();
                const Clock::time_point start = Clock::now();
                built = buildDirect(generator, plan) && built;
                if (paint)
                    settleAndPaint(host);
                directMs += msSince(start);
                directWidgets = widgetCount() - before;
                directPaintedPx = host->page->height();
            }
            clear();
        }
        oursFirst = !oursFirst;
        state.SetIterationTime(ours / 1000.0);
        oursMs += ours;
        if (!built) {
            host->hide();
            state.SkipWithError("the plan holds a row kind the reference does not build");
            return;
        }

        const Clock::time_point planStart = Clock::now();
        const QList<PagePlan::Cell> again = PagePlan::Planner(host->model.get(), host->enums).planPage(group);
        planMs += msSince(planStart);
        benchmark::DoNotOptimize(again.size());
    }
    const double n = double(state.iterations());
    state.counters["direct_ms"] = directMs / n;
    state.counters["plan_ms"] = planMs / n;
    state.counters["ratio_vs_direct"] = directMs > 0 ? oursMs / directMs : 0;
    state.counters["widgets"] = widgets;
    state.counters["direct_widgets"] = directWidgets;
    int rows = 0;
    for (const PagePlan::Cell &cell : plan)
        rows += cell.rows.size();
    state.counters["planned_rows"] = rows;
    if (paint) {
        state.counters["ratio_goal"] = kGoal;
        state.counters["painted_px"] = paintedPx;
        state.counters["direct_painted_px"] = directPaintedPx;
        host->hide();
        settle(host);
    }
}

} // namespace

BENCHMARK_CAPTURE(BM_PageBuild, StructPage, "/flat", false)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PageBuild, OneSelectorList, "/one", false)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PageBuild, DoubleIndexList, "/two", false)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PageBuild, StructPageFirstPaint, "/flat", true)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PageBuild, OneSelectorListFirstPaint, "/one", true)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PageBuild, DoubleIndexListFirstPaint, "/two", true)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qInstallMessageHandler(quietMessages);
    return runWindowBenchmarks(argc, argv, [] {
        gHost.reset();
        QThreadPool::globalInstance()->waitForDone();
    });
}

#include "bench_pagebuild.moc"
