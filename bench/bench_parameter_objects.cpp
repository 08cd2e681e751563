// Writing a 4096-value table through a parameter object, beside the same number of
// raw cJSON number writes; and parsing attribute strings.
#include "IQElement.h"
#include "IQPathMap.h"
#include "JsonAttr.h"

#include "cJSON.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// The table length; it matches the upper bound of size='[1,4096]' in the attribute string below,
// so the element accepts a full table.
constexpr int kValues = 4096;

struct Table
{
    Table()
    {
        // The document holds one member, "tbl", an array of the numbers 0 to 4095, one cJSON item
        // per value.
        doc = cJSON_CreateObject();
        cJSON *array = cJSON_AddArrayToObject(doc, "tbl");
        for (int i = 0; i < kValues; ++i)
            cJSON_AddItemToArray(array, cJSON_CreateNumber(i));
        // The attribute lives in its own object, so the value document holds values only; "@tbl"
        // is its sole member, which is why JsonAttr is later built from attrHolder->child.
        attrHolder = cJSON_CreateObject();
        cJSON_AddStringToObject(attrHolder, "@tbl", "type='u16' size='[1,4096]' range='[0,65535]'");
    }
    ~Table()
    {
        cJSON_Delete(doc);
        cJSON_Delete(attrHolder);
    }
    cJSON *doc;
    cJSON *attrHolder;
};

void BM_ElementSetUIntArray(benchmark::State &state)
{
    Table t;
    IQPathMap map;
    IQElement element(QStringLiteral("/tbl"), JsonAttr(t.attrHolder->child), t.doc, &map);
    std::vector<unsigned int> values(kValues);
    unsigned int k = 0;
    for (auto _ : state) {
        // k grows across iterations so each call writes new values; the mask keeps them inside the
        // u16 range [0,65535], e.g. k = 65536 gives 0, and k being unsigned makes its eventual
        // wrap defined.
        for (auto &v : values)
            v = ++k & 0xffff;
        element.setUIntArray(values);
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_ElementSetUIntArray);

// Reference: the bare cJSON writes of the same values.
void BM_ReferenceRawNumberWrites(benchmark::State &state)
{
    Table t;
    cJSON *array = cJSON_GetObjectItem(t.doc, "tbl");
    unsigned int k = 0;
    for (auto _ : state) {
        // Walks the array's linked children directly, the same 4096 items the element writes, with
        // no lookup or conversion.
        for (cJSON *item = array->child; item; item = item->next)
            cJSON_SetNumberHelper(item, double(++k & 0xffff));
        benchmark::DoNotOptimize(array);
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_ReferenceRawNumberWrites);

void BM_ElementLoadFromJson(benchmark::State &state)
{
    Table t;
    IQPathMap map;
    IQElement element(QStringLiteral("/tbl"), JsonAttr(t.attrHolder->child), t.doc, &map);
    for (auto _ : state) {
        // The size read keeps the reloaded array observable, so the load is not dropped.
        element.loadFromJson();
        benchmark::DoNotOptimize(element.uintArray().size());
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_ElementLoadFromJson);

void BM_JsonAttrParse(benchmark::State &state)
{
    cJSON *holder = cJSON_CreateObject();
    cJSON_AddStringToObject(holder, "@gain",
                            "alias='Gain' type='u16' size='[1,17]' range='[0,4095]' digit='[0]' default='all zeros'");
    for (auto _ : state) {
        // Built inside the loop so the attribute string is parsed on every iteration.
        JsonAttr attr(holder->child);
        benchmark::DoNotOptimize(attr.size(1));
    }
    cJSON_Delete(holder);
}
BENCHMARK(BM_JsonAttrParse);

// Reference: parsing the same text as a one-member JSON object.
void BM_ReferenceCJsonParseOfAttrText(benchmark::State &state)
{
    // The identical attribute text wrapped as a one-member object, so cJSON parses the same
    // characters.
    const char *text = "{\"@gain\":\"alias='Gain' type='u16' size='[1,17]' range='[0,4095]' digit='[0]' default='all zeros'\"}";
    for (auto _ : state) {
        cJSON *doc = cJSON_Parse(text);
        benchmark::DoNotOptimize(doc);
        // Deleting within the loop puts the free of the parsed tree in the timing as well.
        cJSON_Delete(doc);
    }
}
BENCHMARK(BM_ReferenceCJsonParseOfAttrText);

} // namespace

BENCHMARK_MAIN();
