/*
 * Checks TextFitter against direct measurement with textExtent. fit grows a font's point size by a
 * fixed step while the text stays strictly inside the bounds, and returns the first size that
 * leaves them. largestWithin finds the greatest size still inside, from any starting size.
 * textExtent gives empty text one line's height. The helpers repeat the measuring loop on their
 * own, so every expected size comes from textExtent rather than from fixed numbers.
 */
#include "countdown/TextFitter.h"

#include <QTest>

namespace {

// Takes the font by value, so only the copy's point size changes and the caller's font keeps its
// start size.
QSize extentAt(QFont font, int pointSize, const QString& text)
{
    font.setPointSize(pointSize);
    return textExtent(font, text);
}

// Strictly less on both axes: an extent equal to a bound counts as outside, so with a width bound
// of 700 a width of exactly 700 stops the loop.
bool within(const QSize& extent, const FitBounds& bounds)
{
    return extent.width() < bounds.width && extent.height() < bounds.height;
}

// No extent reaches the largest int, so a bound set to it never binds and the other axis alone
// decides.
constexpr int Unlimited = std::numeric_limits<int>::max();

} // namespace

class TestTextFitter : public QObject
{
    Q_OBJECT

private slots:
    void fitStopsAtTheFirstSizeThatMeetsABound_data();
    void fitStopsAtTheFirstSizeThatMeetsABound();
    void fontAlreadyAtABoundKeepsItsSize();
    void rememberedSizesDependOnTextAndBounds();
    void emptyTextKeepsOneLine();
    void largestWithinGrowsOrShrinks_data();
    void largestWithinGrowsOrShrinks();
};

void TestTextFitter::fitStopsAtTheFirstSizeThatMeetsABound_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");

    QTest::newRow("width bound, step 1")
        << QStringLiteral("本堂考试结束倒计时：") << 5 << 1 << 700 << Unlimited;
    QTest::newRow("height bound, step 1") << QStringLiteral("100.00%") << 5 << 1 << Unlimited << 38;
    QTest::newRow("height binds first") << QStringLiteral("45:04:0") << 28 << 3 << 5000 << 300;
    QTest::newRow("width binds first") << QStringLiteral("沉着 冷静 细心 守纪") << 8 << 2 << 600 << 2000;
    QTest::newRow("several lines") << QStringLiteral(
        "今日考试科目\n\n语文 8：00 (120分钟)\n数学 14：30 (90分钟)")
                                   << 10 << 2 << 364 << 510;
    QTest::newRow("empty text measures one line") << QString() << 8 << 2 << Unlimited << 60;
    // Just inside at the start: the first step already reaches the bound.
    const int justAbove
        = textExtent(QFont(QStringLiteral("微软雅黑"), 20), QStringLiteral("100.00%")).height() + 1;
    // Measured at run time, so the row holds whatever metrics the installed font has.
    QTest::newRow("one step to go") << QStringLiteral("100.00%") << 20 << 1 << Unlimited << justAbove;
    QTest::newRow("tall and narrow") << QStringLiteral("考\n试\n结\n束") << 6 << 3 << 200 << 700;
}

void TestTextFitter::fitStopsAtTheFirstSizeThatMeetsABound()
{
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(int, step);
    QFETCH(int, width);
    QFETCH(int, height);
    const FitBounds bounds { width, height };
    const QFont font(QStringLiteral("微软雅黑"), start);

    TextFitter fitter;
    const int size = fitter.fit(font, text, step, bounds);

    // The loop as described: grow by the step while the text stays inside.
    int grown = start;
    while (within(extentAt(font, grown, text), bounds))
        grown += step;
    // Every row starts inside its bounds, so at least one step is taken; this guards the rows
    // themselves, not the fitter.
    QVERIFY(grown > start);
    QCOMPARE(size, grown);
}

void TestTextFitter::fontAlreadyAtABoundKeepsItsSize()
{
    const QFont font(QStringLiteral("Arial Black"), 60);
    const QString text = QStringLiteral("01:00");
    const QSize extent = textExtent(font, text);
    TextFitter fitter;
    // At 60 points the width equals the bound, which within treats as outside, so no step is taken
    // and 60 comes back.
    QCOMPARE(fitter.fit(font, text, 3, { extent.width(), Unlimited }), 60);
    // A height bound one below the extent is already crossed at the start size.
    QCOMPARE(fitter.fit(font, text, 3, { Unlimited, extent.height() - 1 }), 60);
    // Zero bounds are crossed by any extent.
    QCOMPARE(fitter.fit(font, text, 3, { 0, 0 }), 60);
}

void TestTextFitter::rememberedSizesDependOnTextAndBounds()
{
    const QFont font(QStringLiteral("隶书"), 20);
    const QString shortText = QStringLiteral("端正考风 诚信考试");
    const QString longText = QStringLiteral("沉着冷静，周密思考，认真严谨，仔细答卷。");
    const FitBounds wide { 1200, 400 };
    const FitBounds narrow { 600, 400 };

    TextFitter fresh;
    const int shortWide = fresh.fit(font, shortText, 2, wide);
    // Each expected answer comes from a fitter of its own, so nothing remembered from another call
    // can shape it.
    const int longWide = TextFitter().fit(font, longText, 2, wide);
    const int shortNarrow = TextFitter().fit(font, shortText, 2, narrow);
    // Longer text or a narrower bound is crossed sooner, so both stop at a smaller size.
    QVERIFY(longWide < shortWide);
    QVERIFY(shortNarrow < shortWide);

    // One fitter asked again, in another order, gives the same answers.
    TextFitter remembering;
    QCOMPARE(remembering.fit(font, longText, 2, wide), longWide);
    QCOMPARE(remembering.fit(font, shortText, 2, narrow), shortNarrow);
    QCOMPARE(remembering.fit(font, shortText, 2, wide), shortWide);
    QCOMPARE(remembering.fit(font, shortText, 2, wide), shortWide);
    QFont larger = font;
    larger.setPointSize(shortWide);
    // A font already at the remembered answer is outside the bounds there, so fit returns that
    // size without stepping.
    QCOMPARE(remembering.fit(larger, shortText, 2, wide), shortWide);
}

void TestTextFitter::emptyTextKeepsOneLine()
{
    const QFont font(QStringLiteral("Arial Black"), 40);
    const QSize empty = textExtent(font, QString());
    // Empty text measures like a single space, so an emptied label keeps one line's height instead
    // of collapsing to zero.
    QCOMPARE(empty, textExtent(font, QStringLiteral(" ")));
    QVERIFY(empty.height() > 0);
    QCOMPARE(textExtent(font, QStringLiteral("10")).height(), empty.height());
    // Two lines measure more than one and a half single lines, so the newline counts as a line
    // break.
    QVERIFY(textExtent(font, QStringLiteral("10\n10")).height() > empty.height() * 3 / 2);
}

void TestTextFitter::largestWithinGrowsOrShrinks_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // From a size far too large (a list fitted earlier to fewer, shorter lines) and from one far too small.
    QTest::newRow("shrinks, width binds") << 90 << 253 << 5000;
    QTest::newRow("shrinks, height binds") << 90 << 5000 << 200;
    QTest::newRow("grows, width binds") << 4 << 364 << 5000;
    QTest::newRow("grows, both near") << 4 << 364 << 330;
}

void TestTextFitter::largestWithinGrowsOrShrinks()
{
    QFETCH(int, start);
    QFETCH(int, width);
    QFETCH(int, height);
    const FitBounds bounds { width, height };
    const QString text
        = QStringLiteral("今日考试科目\n\n道德与法治 08:00 (120分钟)\n信息技术 14:30 (90分钟)");
    const QFont font(QStringLiteral("微软雅黑"), start);

    TextFitter fitter;
    const int size = fitter.largestWithin(font, text, bounds);
    QVERIFY(within(extentAt(font, size, text), bounds));
    // Inside at the answer and outside one point above it, so it is the largest whole size that
    // fits.
    QVERIFY(!within(extentAt(font, size + 1, text), bounds));
    // The answer does not depend on the size the font had.
    QFont other = font;
    // The same fitter is started from the opposite extreme: 90 when the row began at 4, and 4
    // otherwise.
    other.setPointSize(start == 4 ? 90 : 4);
    QCOMPARE(fitter.largestWithin(other, text, bounds), size);
}

QTEST_MAIN(TestTextFitter)
#include "tst_textfitter.moc"
