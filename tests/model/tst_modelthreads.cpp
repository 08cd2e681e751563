// Readers on worker threads while the owning thread edits: values, lists and patches.
// Run under ThreadSanitizer by the test script.
#include "ModelFixture.h"

#include <QTest>

#include <atomic>
#include <thread>

using namespace ModelFixture;

// Checks that three worker threads can read a shared IQModel while the main thread keeps editing
// it. Each reader reads values, walks the /lsc/tables entities under the path-map lock and
// flattens /ae into a cloned group, and reader 0 also builds a patch. Meanwhile the main thread
// changes /ae/Gain and /ae/Name, grows and shrinks the table array, and syncs against a baseline
// until all readers finish. Afterwards the JSON array and the entity list must still agree.
class TestModelThreads : public QObject
{
    Q_OBJECT

private slots:
    void readersDuringEdits();
};

void TestModelThreads::readersDuringEdits()
{
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    IQModel model;
    JsonParser parser(&model);
    QVERIFY(parser.loadUIFile(path("ui_isp21.json")));
    QVERIFY(parser.NewIQ(path("iq_isp21.json"), "/main_scene/0/sub_scene/0"));
    // Deep copy (cJSON_Duplicate with recursion) of the document as first loaded, taken before any
    // edit and passed to syncCopy on every edit pass.
    CJsonHelpers::Ptr baseline(cJSON_Duplicate(model.rootGroup->root, true));

    constexpr int kRounds = 300;
    std::atomic<int> readersDone{0};
    std::atomic<long> seen{0};
    auto reader = [&](int which) {
        for (int round = 0; round < kRounds; ++round) {
            if (IQElement *gain = model.getElement("/ae/Gain"))
                seen += gain->uintValue() > 0;
            if (IQElement *name = model.getElement("/ae/Name"))
                seen += name->stringValue().size();
            {
                // The main thread appends and removes table entities during this walk, so the
                // nested loop over entities runs under the path-map lock.
                IQLocker lock(&model.pathMap);
                if (IQGroupArray *tables = model.getGroupArray("/lsc/tables"))
                    for (const QList<IQObject *> &entity : tables->entities)
                        for (IQObject *o : entity)
                            if (IQElement *e = o->asElement())
                                seen += long(e->uintArray().size());
            }
            std::unique_ptr<IQGroup> page(IQGroup::cloneFrom(model.getGroup("/ae")));
            model.flattenGroupChildren(model.getGroup("/ae"), page.get());
            if (which == 0) {
                CJsonHelpers::Ptr patch(model.getGroup("/ae/Setting")->makeWriteForceReplacePatch());
                seen += patch ? 1 : 0;
            }
        }
        ++readersDone;
    };
    std::thread a(reader, 0), b(reader, 1), c(reader, 2);

    int edits = 0;
    // Edits go on until every reader has done all kRounds rounds, so they overlap the whole
    // reading period; readersDone is atomic because workers increment it while this loop reads it.
    while (readersDone < 3) {
        model.getElement("/ae/Gain")->setUIntValue(unsigned(1 + edits % 4000));
        model.getElement("/ae/Name")->setStringValue(QStringLiteral("edit %1").arg(edits));
        IQGroupArray *tables = model.getGroupArray("/lsc/tables");
        // Odd passes append an entity and even passes remove entity 1 only when more than one
        // exists, so entity 0 is never removed and the count never drops below one.
        if (edits % 2)
            tables->appendEntity();
        else if (tables->entityCount() > 1)
            tables->removeEntity(1);
        CJsonHelpers::Ptr patch(model.syncCopy("/ae/Gain", baseline.get()));
        ++edits;
    }
    a.join();
    b.join();
    c.join();

    QVERIFY(seen > 0);
    IQGroupArray *tables = model.getGroupArray("/lsc/tables");
    // Once all threads have joined, the JSON array length must equal the entity count, and each
    // entity's second object must be the one the path map returns for its data path.
    QCOMPARE(cJSON_GetArraySize(model.findNode("/lsc/tables", model.rootGroup->root)), tables->entityCount());
    for (int k = 0; k < tables->entityCount(); ++k)
        QCOMPARE(model.getObject(QStringLiteral("/lsc/tables/%1/data").arg(k)), tables->entities.at(k).at(1));
}

QTEST_GUILESS_MAIN(TestModelThreads)
#include "tst_modelthreads.moc"
