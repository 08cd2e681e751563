#include "CJsonHelpers.h"

#include "cJSON.h"

#include <QTest>

namespace {

CJsonHelpers::Ptr parse(const QByteArray &json)
{
    return CJsonHelpers::Ptr(cJSON_Parse(json.constData()));
}

// Every node below item in document order, item first.
void collect(cJSON *item, QList<cJSON *> *out)
{
    out->append(item);
    for (cJSON *child = item->child; child; child = child->next)
        collect(child, out);
}

// Walks the sibling links both ways, as cJSON's appending and detaching rely on them:
// the first child's prev is the last child, and the last child's next is null.
bool linksHold(const cJSON *item)
{
    if (!item->child)
        return true;
    const cJSON *last = item->child;
    while (last->next) {
        if (last->next->prev != last)
            return false;
        last = last->next;
    }
    if (item->child->prev != last)
        return false;
    for (const cJSON *child = item->child; child; child = child->next)
        if (!linksHold(child))
            return false;
    return true;
}

} // namespace

class TestCJsonHelpers : public QObject
{
    Q_OBJECT

private slots:
    void assignMakesTargetEqual_data();
    void assignMakesTargetEqual();
    void sameShapeKeepsTheNodes();
    void sharedNamesAndReferencesAreCopied();
};

// target is the member "m" of {"m":<before>,"z":1}; after the assignment the document
// prints as {"m":<after>,"z":1}: the member keeps its name and place.
void TestCJsonHelpers::assignMakesTargetEqual_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("source");

    QTest::newRow("same numbers") << QByteArray("[1,2,3]") << QByteArray("[4,5.5,-6]");
    QTest::newRow("longer array") << QByteArray("[1,2]") << QByteArray("[3,4,5,6]");
    QTest::newRow("shorter array") << QByteArray("[1,2,3,4]") << QByteArray("[7]");
    QTest::newRow("array emptied") << QByteArray("[1,2,3]") << QByteArray("[]");
    QTest::newRow("empty array filled") << QByteArray("[]") << QByteArray("[1,[2,3]]");
    QTest::newRow("rows") << QByteArray("[[1,2],[3,4]]") << QByteArray("[[5,6],[7,8],[9,10]]");
    QTest::newRow("rows to flat") << QByteArray("[[1,2],[3,4]]") << QByteArray("[5,6,7,8]");
    QTest::newRow("shorter text") << QByteArray("\"abcdef\"") << QByteArray("\"xy\"");
    QTest::newRow("longer text") << QByteArray("\"xy\"") << QByteArray("\"a much longer text\"");
    QTest::newRow("same text") << QByteArray("\"same\"") << QByteArray("\"same\"");
    QTest::newRow("number to text") << QByteArray("12") << QByteArray("\"twelve\"");
    QTest::newRow("text to object") << QByteArray("\"t\"") << QByteArray("{\"a\":1}");
    QTest::newRow("bools") << QByteArray("[true,false]") << QByteArray("[false,true]");
    QTest::newRow("null to number") << QByteArray("null") << QByteArray("3");
    QTest::newRow("same members") << QByteArray("{\"a\":1,\"b\":[1,2]}") << QByteArray("{\"a\":2,\"b\":[3,4]}");
    QTest::newRow("members renamed") << QByteArray("{\"a\":1,\"b\":2,\"c\":3}") << QByteArray("{\"a\":1,\"x\":[9],\"c\":4}");
    QTest::newRow("first member renamed") << QByteArray("{\"a\":1,\"b\":2}") << QByteArray("{\"q\":1,\"b\":2}");
    QTest::newRow("last member renamed") << QByteArray("{\"a\":1,\"b\":2}") << QByteArray("{\"a\":1,\"q\":2}");
    QTest::newRow("only member renamed") << QByteArray("{\"a\":1}") << QByteArray("{\"q\":1}");
    QTest::newRow("members dropped") << QByteArray("{\"a\":1,\"b\":2,\"c\":3}") << QByteArray("{\"a\":5}");
    QTest::newRow("members added") << QByteArray("{\"a\":1}") << QByteArray("{\"a\":5,\"b\":{\"c\":[1]}}");
    QTest::newRow("list of objects") << QByteArray("[{\"n\":\"a\",\"v\":[1,2]},{\"n\":\"b\",\"v\":[3]}]")
                                     << QByteArray("[{\"n\":\"c\",\"v\":[4,5,6]}]");
}

void TestCJsonHelpers::assignMakesTargetEqual()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, source);
    CJsonHelpers::Ptr doc = parse("{\"m\":" + before + ",\"z\":1}");
    CJsonHelpers::Ptr value = parse(source);
    QVERIFY(doc && value);
    const QByteArray sourceText = CJsonHelpers::print(value.get(), false);

    CJsonHelpers::assign(cJSON_GetObjectItemCaseSensitive(doc.get(), "m"), value.get());

    QCOMPARE(CJsonHelpers::print(doc.get(), false), "{\"m\":" + source + ",\"z\":1}");
    QVERIFY(linksHold(doc.get()));
    // The source is untouched, and the two share nothing: changing one leaves the other.
    QCOMPARE(CJsonHelpers::print(value.get(), false), sourceText);
    QList<cJSON *> targetNodes;
    QList<cJSON *> sourceNodes;
    collect(doc.get(), &targetNodes);
    collect(value.get(), &sourceNodes);
    for (cJSON *node : targetNodes) {
        QVERIFY(!sourceNodes.contains(node));
        for (cJSON *other : sourceNodes)
            QVERIFY(!node->valuestring || node->valuestring != other->valuestring);
    }
    // A later append sees the right end of every list.
    cJSON *m = cJSON_GetObjectItemCaseSensitive(doc.get(), "m");
    if (cJSON_IsArray(m)) {
        cJSON_AddItemToArray(m, cJSON_CreateNumber(99));
        QVERIFY(CJsonHelpers::print(m, false).endsWith("99]"));
    }
}

// Reading a value back in the shape it had writes over the nodes it has.
void TestCJsonHelpers::sameShapeKeepsTheNodes()
{
    CJsonHelpers::Ptr doc = parse(R"({"t":[{"name":"A","v":[[1,2],[3,4]]},{"name":"B","v":[[5,6],[7,8]]}]})");
    CJsonHelpers::Ptr value = parse(R"([{"name":"C","v":[[9,8],[7,6]]},{"name":"Dee","v":[[5,4],[3,2.5]]}])");
    cJSON *t = cJSON_GetObjectItemCaseSensitive(doc.get(), "t");
    QList<cJSON *> nodesBefore;
    collect(t, &nodesBefore);

    CJsonHelpers::assign(t, value.get());

    QList<cJSON *> nodesAfter;
    collect(t, &nodesAfter);
    QCOMPARE(nodesAfter, nodesBefore);
    QVERIFY(cJSON_Compare(t, value.get(), true));
    QCOMPARE(QByteArray(t->string), QByteArray("t"));
}

// A member whose name is shared (not owned) or a node that refers to another tree is
// replaced by a copy rather than written over.
void TestCJsonHelpers::sharedNamesAndReferencesAreCopied()
{
    CJsonHelpers::Ptr shared = parse("[10,20]");
    CJsonHelpers::Ptr doc(cJSON_CreateObject());
    cJSON_AddItemToObjectCS(doc.get(), "c", cJSON_CreateNumber(1));
    cJSON_AddItemReferenceToObject(doc.get(), "r", shared.get());
    cJSON *holder = cJSON_AddObjectToObject(doc.get(), "h");
    cJSON_AddItemToObjectCS(holder, "k", cJSON_CreateNumber(2));

    CJsonHelpers::Ptr number = parse("5");
    CJsonHelpers::Ptr list = parse("[1,2,3]");
    CJsonHelpers::Ptr object = parse(R"({"k":3})");
    CJsonHelpers::assign(cJSON_GetObjectItemCaseSensitive(doc.get(), "c"), number.get());
    CJsonHelpers::assign(cJSON_GetObjectItemCaseSensitive(doc.get(), "r"), list.get());
    CJsonHelpers::assign(holder, object.get());

    QCOMPARE(CJsonHelpers::print(doc.get(), false), QByteArray(R"({"c":5,"r":[1,2,3],"h":{"k":3}})"));
    QCOMPARE(CJsonHelpers::print(shared.get(), false), QByteArray("[10,20]")); // the referred tree is left alone
    // The top node keeps its shared name; the member below took the copy's own.
    QVERIFY(cJSON_GetObjectItemCaseSensitive(doc.get(), "c")->type & cJSON_StringIsConst);
    QVERIFY(!(holder->child->type & cJSON_StringIsConst));
}

QTEST_APPLESS_MAIN(TestCJsonHelpers)
#include "tst_cjsonhelpers.moc"
