#include "platform/EspeakSpeech.h"
#include "support/MonitorRecording.h"

#include <QElapsedTimer>
#include <QTest>
#include <future>

using namespace SoundMeasure;

namespace {
const QString Announcement = QStringLiteral("考试开始，考生开始答题");
}

// espeak-ng rendering to PCM, and abandoning a rendering half-way.
class TestEspeakSpeech : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void stoppedRenderingEndsAtOnceAndTheNextIsWhole_data();
    void stoppedRenderingEndsAtOnceAndTheNextIsWhole();

private:
    EspeakSpeech m_speech;
};

void TestEspeakSpeech::initTestCase()
{
    QVERIFY2(m_speech.isAvailable(), qPrintable(EspeakSpeech::unavailableReason()));
    // espeak-ng speaks a word a little differently the first time in a process than every later time.
    QVERIFY(m_speech.synthesize(Announcement));
}

void TestEspeakSpeech::stoppedRenderingEndsAtOnceAndTheNextIsWhole_data()
{
    QTest::addColumn<int>("stopAfterMs"); // negative: stopped before it begins
    QTest::newRow("stopped before it begins") << -1;
    QTest::newRow("stopped at its start") << 0;
    QTest::newRow("stopped half-way") << 300;
}

void TestEspeakSpeech::stoppedRenderingEndsAtOnceAndTheNextIsWhole()
{
    QFETCH(int, stopAfterMs);
    const std::optional<PcmSound> reference = m_speech.synthesize(Announcement);
    QVERIFY(reference && reference->durationMs() > 2000);

    // Minutes of speech in one piece: rendering it whole takes seconds.
    QString reading;
    for (int i = 0; i < 400; ++i)
        reading += QStringLiteral("各位考生请注意，考生进入规定考场对号入座，不得随意换座位，");
    std::stop_source stop;
    if (stopAfterMs < 0)
        stop.request_stop();
    QString error;
    auto rendering = std::async(
        std::launch::async, [&] { return m_speech.synthesize(reading, &error, stop.get_token()); });
    if (stopAfterMs >= 0) {
        QThread::msleep(ulong(stopAfterMs));
        stop.request_stop();
    }
    QElapsedTimer sinceStop;
    sinceStop.start();
    // Bounded far below the whole rendering's time (over five seconds), so that one that ran to its end
    // fails.
    QCOMPARE(rendering.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    qInfo("ended %lld ms after the stop", sinceStop.elapsed());
    QCOMPARE(rendering.get(), std::nullopt);
    QVERIFY(!error.isEmpty());

    // Nothing of the abandoned text comes before the next one, and none of the next is missing. (espeak-ng's
    // rendering of a later clause varies a little with what it spoke before, so the first clause is
    // compared.)
    const std::optional<PcmSound> next = m_speech.synthesize(Announcement);
    QVERIFY(next);
    QVERIFY2(qAbs(next->durationMs() - reference->durationMs()) < reference->durationMs() / 20,
        qPrintable(
            QStringLiteral("%1 ms, whole %2 ms").arg(next->durationMs()).arg(reference->durationMs())));
    const std::vector<double> opening = envelope(*reference);
    const std::vector<double> heard = envelope(*next);
    const double fit
        = bestCorrelation({ heard.begin(), heard.begin() + 30 }, { opening.begin(), opening.begin() + 25 });
    QVERIFY2(fit > 0.95, qPrintable(QString::number(fit)));
}

QTEST_GUILESS_MAIN(TestEspeakSpeech)
#include "tst_espeakspeech.moc"
