// What the luma page's YUVs were made through of the IQ file, and the text of a change:
// every value that changed is named then and now, so that two different values never
// read the same.
#include "YuvMadeThrough.h"

#include <QtTest>

#include <cmath>

namespace {

// The sample IQ file's ISO-50 levels and CCM lights.
YuvMadeThrough sample()
{
    YuvMadeThrough values;
    values.blackLevels = {{64.2f, 64.0f, 64.1f, 64.4f}};
    values.awbGains = {{"A", 1.152f, 2.468f}, {"CWF", 1.553f, 2.046f}, {"D65", 1.947f, 1.452f}};
    return values;
}

} // namespace

Q_DECLARE_METATYPE(YuvMadeThrough)

class TestYuvMadeThrough : public QObject
{
    Q_OBJECT

private slots:
    void changeNamesWhatDiffers_data();
    void changeNamesWhatDiffers();
};

void TestYuvMadeThrough::changeNamesWhatDiffers_data()
{
    QTest::addColumn<YuvMadeThrough>("now");
    QTest::addColumn<QString>("change"); // empty: nothing changed
    const YuvMadeThrough then = sample();
    QTest::newRow("the same values") << then << QString();
    YuvMadeThrough b = then;
    b.blackLevels[3] = 70.5f;
    QTest::newRow("B level only") << b << "black levels 64.2/64/64.1/64.4, now 64.2/64/64.1/70.5";
    YuvMadeThrough close = then;
    close.blackLevels[0] = std::nextafter(64.2f, 100.0f);
    QTest::newRow("R level one float step above") << close << "black levels 64.2/64/64.1/64.4, now 64.200005/64/64.1/64.4";
    YuvMadeThrough gain = then;
    gain.awbGains[2].red = 2.0f;
    QTest::newRow("one light's R gain") << gain << "AWB gains D65 1.947/1.452, now D65 2/1.452";
    YuvMadeThrough gone = then;
    gone.awbGains.removeLast();
    QTest::newRow("a light gone") << gone << "AWB gains D65 1.947/1.452, now none";
    YuvMadeThrough added = then;
    added.awbGains.append({"TL84", 1.497f, 1.951f});
    QTest::newRow("a light added") << added << "AWB gains none, now TL84 1.497/1.951";
    YuvMadeThrough renamed = then;
    renamed.awbGains[0].name = "HZ";
    QTest::newRow("a light renamed") << renamed << "AWB gains A 1.152/2.468, now HZ 1.152/2.468";
    YuvMadeThrough order = then;
    std::swap(order.awbGains[0], order.awbGains[1]);
    QTest::newRow("the lights in another order")
        << order << "AWB gains A 1.152/2.468, CWF 1.553/2.046, D65 1.947/1.452, now CWF 1.553/2.046, A 1.152/2.468, D65 1.947/1.452";
    YuvMadeThrough both = then;
    both.blackLevels = {{160.0f, 160.0f, 160.0f, 160.0f}};
    both.awbGains[1].blue = 2.0f;
    QTest::newRow("levels and gains")
        << both << "black levels 64.2/64/64.1/64.4, now 160/160/160/160; AWB gains CWF 1.553/2.046, now CWF 1.553/2";
}

void TestYuvMadeThrough::changeNamesWhatDiffers()
{
    QFETCH(YuvMadeThrough, now);
    QFETCH(QString, change);
    const YuvMadeThrough then = sample();
    QCOMPARE(yuvMadeThroughChange(then, now), change);
    QCOMPARE(then == now, change.isEmpty());
}

QTEST_APPLESS_MAIN(TestYuvMadeThrough)
#include "tst_yuvmadethrough.moc"
