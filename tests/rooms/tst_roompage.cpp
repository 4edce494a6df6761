#include "engine/Fields.h"
#include "rooms/RoomServer.h"
#include "rooms/RoomState.h"
#include "support/HeadlessBrowser.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

// The room page as rooms really show it, from a phone to a 4K wall, in Debian's headless Chromium: however
// long the school's title and the subjects, every text stays whole inside its own panel, the page never
// scrolls, and the texts stay readable.
class TestRoomPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void textsStayInsideTheirPanels_data();
    void textsStayInsideTheirPanels();

private:
    RoomServer m_server;
    quint16 m_port = 0;
};

namespace {

// Checked in the page: for each fitted text, the extent of its glyphs against its panel and the viewport,
// and its font size.
const char Measure[] = R"((() => {
  const within = (inner, outer) => inner.left >= outer.left - 1 && inner.right <= outer.right + 1
      && inner.top >= outer.top - 1 && inner.bottom <= outer.bottom + 1;
  const view = { left: 0, top: 0, right: window.innerWidth, bottom: window.innerHeight };
  const faults = [];
  let smallest = 1e9;
  for (const id of ['title', 'summary', 'caption', 'time', 'percent', 'slogan', 'notice']) {
    const node = document.getElementById(id);
    if (node.hidden || node.textContent === '') continue;
    // Across, the run of its glyphs; down, its lines (the font's full ascent and descent reach past a line
    // of height 1 with nothing drawn there).
    const range = document.createRange();
    range.selectNodeContents(node);
    const glyphs = range.getBoundingClientRect();
    const lines = node.getBoundingClientRect();
    const text = { left: glyphs.left, right: glyphs.right, top: lines.top, bottom: lines.bottom };
    const panel = (id === 'notice' ? node : node.parentElement).getBoundingClientRect();
    if (!within(text, panel)) faults.push(id + ' leaves its panel');
    if (!within(panel, view)) faults.push(id + "'s panel leaves the screen");
    if (id !== 'notice') smallest = Math.min(smallest, parseFloat(getComputedStyle(node).fontSize));
  }
  const page = document.documentElement;
  if (page.scrollWidth > window.innerWidth || page.scrollHeight > window.innerHeight)
    faults.push('the page scrolls');
  return { faults: faults.join('; '), smallest: smallest };
})())";

QString repeated(const QString& text, int times)
{
    QString all;
    for (int i = 0; i < times; ++i)
        all += text;
    return all;
}

// An exam running to 10:00 at 08:00 (digits with hours) with the day's exams listed.
QByteArray stateWith(const QString& title, const QString& subjects, const QString& notice)
{
    BroadcastFields fields;
    fields.dbegintime = 1;
    fields.dendtime = 0;
    fields.endtime = 600;
    fields.totaltime = 120;
    fields.subject = subjects;
    return roomState(fields, title, notice);
}

} // namespace

void TestRoomPage::initTestCase()
{
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty(),
        "chromium is missing (scripts/install-deps installs it)");
    QSignalSpy listening(&m_server, &RoomServer::listening);
    m_server.listen(0);
    QVERIFY(listening.count() == 1 || listening.wait(5000));
    m_port = listening.first().first().value<quint16>();
}

void TestRoomPage::textsStayInsideTheirPanels_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("phone");
    QTest::addColumn<QByteArray>("state");
    QTest::addColumn<double>("legible"); // the smallest font size, in CSS pixels, a room can still read

    const QString everydayTitle = QStringLiteral("雁汀县第二中学考试自动广播系统");
    const QString everydayExams = QStringLiteral("语文 08:00-10:00\n数学 14:30-16:30");
    const QString longTitle = repeated(QStringLiteral("雁汀县第二中学二〇二六年秋季学期期末考试"), 10);
    QStringList longExams;
    for (int i = 0; i < 6; ++i)
        longExams << repeated(QStringLiteral("综合实践活动与研究性学习"), 3) + QStringLiteral(" 08:00-10:00");
    const QString notice = QStringLiteral("08:00 的“考试开始”未能播出，请人工通知各考场。");
    const QByteArray everyday = stateWith(everydayTitle, everydayExams, QString());
    const QByteArray longTexts = stateWith(longTitle, longExams.join(u'\n'), repeated(notice, 4));

    QTest::newRow("wall 1920x1080") << QSize(1920, 1080) << false << everyday << 24.0;
    QTest::newRow("phone 390x844") << QSize(390, 844) << true << everyday << 12.0;
    QTest::newRow("long texts, wall 1920x1080") << QSize(1920, 1080) << false << longTexts << 16.0;
    QTest::newRow("long texts, 4K 3840x2160") << QSize(3840, 2160) << false << longTexts << 32.0;
    QTest::newRow("long texts, projector 1024x768") << QSize(1024, 768) << false << longTexts << 10.0;
    QTest::newRow("long texts, phone 390x844") << QSize(390, 844) << true << longTexts << 6.0;
    QTest::newRow("long texts, phone turned 844x390") << QSize(844, 390) << true << longTexts << 6.0;
}

void TestRoomPage::textsStayInsideTheirPanels()
{
    QFETCH(QSize, size);
    QFETCH(bool, phone);
    QFETCH(QByteArray, state);
    QFETCH(double, legible);

    m_server.publish(state, 8 * 3600 * 1000, RoomServer::steadyNowMs());
    HeadlessBrowser browser;
    QVERIFY2(browser.start(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_port)), size,
                 phone ? HeadlessBrowser::Viewport::Mobile : HeadlessBrowser::Viewport::Desktop),
        qPrintable(browser.error()));
    QVERIFY2(browser.waitFor(QStringLiteral("document.body.dataset.ready === '1'"), 20000),
        qPrintable(browser.error()));
    // Once more after a second's redraw: the fit must hold for the second texts, not just the first.
    QTest::qWait(1200);

    const QVariantMap measured = browser.evaluate(QString::fromUtf8(Measure)).toMap();
    QVERIFY2(!measured.isEmpty(), qPrintable(browser.error()));
    QVERIFY2(measured.value(QStringLiteral("faults")).toString().isEmpty(),
        qPrintable(measured.value(QStringLiteral("faults")).toString()));
    const double smallest = measured.value(QStringLiteral("smallest")).toDouble();
    qInfo("smallest text %.1f px", smallest);
    QVERIFY2(smallest >= legible, qPrintable(QString::number(smallest)));
}

QTEST_GUILESS_MAIN(TestRoomPage)
#include "tst_roompage.moc"
