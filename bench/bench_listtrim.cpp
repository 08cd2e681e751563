// A board reply that shortens a long list, beside loading the same long list fresh.
//   TrimListToOne/N   a model holding an N-entity list takes a one-entity reply
//   LoadList/N        a fresh model takes the N-entity reply (the reference)
// Trimming is linear when TrimListToOne/N grows with N like LoadList/N does (the
// per-entity figure, items_per_second, stays flat across N).
#include "IQModel.h"
#include "JsonParser.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// A UI description holding one struct_list at /lsc/tables whose entries have a string name, a 1 x
// 4 u16 data array and a struct with an s8 g; each field's "@" twin gives its alias and type.
const QByteArray kDescription = R"({"main_scene":[{"name":"n","sub_scene":[{"name":"d","scene_isp21":{
  "lsc":{"tables":[{"name":"A","@name":"alias='Name' type='string'",
                    "data":[1,1,1,1],"@data":"alias='Data' type='u16' size='[1,4]'",
                    "inner":{"g":1,"@g":"alias='g' type='s8'"},"@inner":"alias='Inner' type='struct'"}],
         "@tables":"alias='Tables' type='struct_list'"},
  "@lsc":"alias='LSC' type='struct'"}}]}]})";

// Builds a reply setting /lsc/tables to n entities named L0 to L(n-1); the first data value is i %
// 60000, so i = 60001 gives 1 and every value stays within u16, and g is -1, within s8.
QByteArray listReply(int n)
{
    QByteArray out(R"([{"path":"/lsc/tables","value":[)");
    for (int i = 0; i < n; ++i)
        out += QByteArray(i ? "," : "") + R"({"name":"L)" + QByteArray::number(i) + R"(","data":[)"
               + QByteArray::number(i % 60000) + R"(,2,3,4],"inner":{"g":-1}})";
    return out + "]}]";
}

// Writes the description once to a temporary file; loaded() then builds a fresh model from it for
// each iteration.
struct Fixture
{
    Fixture()
    {
        file = dir.filePath(QStringLiteral("ui.json"));
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(kDescription);
    }
    std::unique_ptr<IQModel> loaded() const
    {
        auto model = std::make_unique<IQModel>();
        JsonParser parser(model.get());
        parser.loadUIFile(file);
        return model;
    }
    QTemporaryDir dir;
    QString file;
};

// Shared by both benchmarks and built on the first call.
const Fixture &fixture()
{
    static const Fixture f;
    return f;
}

void BM_TrimListToOne(benchmark::State &state)
{
    const int n = int(state.range(0));
    const QByteArray longReply = listReply(n);
    const QByteArray shortReply = listReply(1);
    for (auto _ : state) {
        // Building the model and applying the n-entity reply are left out of the timing, so only
        // the one-entity reply is measured.
        state.PauseTiming();
        std::unique_ptr<IQModel> model = fixture().loaded();
        JsonParser parser(model.get());
        parser.getJsonParam(longReply);
        state.ResumeTiming();
        // entityCount() of 1 confirms that the list was shortened, not just that the reply parsed.
        if (!parser.getJsonParam(shortReply) || model->getGroupArray(QStringLiteral("/lsc/tables"))->entityCount() != 1)
            state.SkipWithError("the reply was not applied");
        // Destroying the n-entity model is kept out of the timing too.
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
    // Counted per entity of the long list, so items_per_second is comparable with LoadList/N.
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_TrimListToOne)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_LoadList(benchmark::State &state)
{
    const int n = int(state.range(0));
    const QByteArray longReply = listReply(n);
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<IQModel> model = fixture().loaded();
        JsonParser parser(model.get());
        // Only applying the n-entity reply to a freshly loaded model is timed.
        state.ResumeTiming();
        if (!parser.getJsonParam(longReply))
            state.SkipWithError("the reply was not applied");
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_LoadList)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
