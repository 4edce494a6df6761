#include "e2e/EndToEnd.h"
#include "e2e/Hearing.h"
#include "e2e/ProgramRun.h"
#include "engine/Catalogue.h"
#include "support/AudioServer.h"
#include "support/MonitorRecording.h"

#include <QTest>
#include <memory>

// An exam day on the real program: its windows, the system clock (moved by libfaketime), the sound output
// and espeak-ng, heard on an audio server. Three exams: 语文 08:00 for 120 minutes; 数学 and 物理 both at
// 10:30, 物理 for 15 minutes, as long as the "fifteen minutes remain" Announcement comes before the end. Each
// row launches the program a few seconds before one minute of the day that matters, so the minute before it
// (where nothing is due) is heard as well.
class TestExamDay : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void minuteSoundsInOrder_data();
    void minuteSoundsInOrder();

private:
    std::unique_ptr<PrivateAudioServer> m_server;
    QList<SoundMeasure::Reference> m_references;
};

namespace {

// The texts in force lose their trailing blanks when they are read at start-up.
QString textOf(int announcement)
{
    return Catalogue::defaultText(announcement).trimmed();
}

QString spoken(int announcement)
{
    return QStringLiteral("speech:") + textOf(announcement);
}

} // namespace

void TestExamDay::initTestCase()
{
    LZ_E2E_START(m_server);
    // Spoken in the order the program speaks them at 10:30: espeak-ng's rendering depends on what it spoke
    // before.
    m_references = Hearing::references({ textOf(4), textOf(4), textOf(5) });
}

void TestExamDay::minuteSoundsInOrder_data()
{
    QTest::addColumn<QString>("voice");
    QTest::addColumn<QTime>("minute");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("07:52 语文: papers to be fetched")
        << "RadioButton3" << QTime(7, 52) << QStringList { "ringing.wav", "c01.wav" };
    QTest::newRow("10:30 数学 and 物理 begin, 物理 has 15 minutes left")
        << "RadioButton3" << QTime(10, 30)
        << QStringList { "ringing.wav", "c04.wav", "ringing.wav", "c04.wav", "whistling.wav", "c05.wav" };
    QTest::newRow("10:45 物理 ends") << "RadioButton3" << QTime(10, 45)
                                     << QStringList { "ringing.wav", "c06.wav" };
    QTest::newRow("10:30 by text to speech")
        << "RadioButton6" << QTime(10, 30)
        << QStringList { "ringing.wav", spoken(4), "ringing.wav", spoken(4), "whistling.wav", spoken(5) };
}

void TestExamDay::minuteSoundsInOrder()
{
    QFETCH(QString, voice);
    QFETCH(QTime, minute);
    QFETCH(QStringList, expected);

    ProgramRun run;
    run.addSlot(QStringLiteral("语文,08,00,120"));
    run.addSlot(QStringLiteral("数学,10,30,90"));
    run.addSlot(QStringLiteral("物理,10,30,15"));
    run.setVoice(voice);
    run.setSeconds(8);

    MonitorRecording recording;
    PcmSound heard;
    QVERIFY2(Hearing::recordRun(run, minute.addSecs(-4), recording, heard), qPrintable(run.transcript()));
    QVERIFY2(run.exitedNormally(), qPrintable(run.transcript()));
    QCOMPARE(run.informs() + run.errors(), QStringList());

    // What the program sounded: the expected steps, all within the minute, the first right at its beginning.
    QCOMPARE(run.sounds(), expected);
    for (const ProgramStep& step : run.steps())
        QCOMPARE(step.wallClock.toString(QStringLiteral("HH:mm")), minute.toString(QStringLiteral("HH:mm")));
    QVERIFY2(run.steps().first().wallClock < minute.addMSecs(500),
        qPrintable(run.steps().first().wallClock.toString(QStringLiteral("HH:mm:ss.zzz"))));

    // What the audio server heard: the same sounds and nothing else, at the same moments.
    Hearing::verifyHeard(run, recording, heard, m_references, expected, minute);
}

QTEST_GUILESS_MAIN(TestExamDay)
#include "tst_examday.moc"
