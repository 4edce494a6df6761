/*
 * main points PULSE_SERVER at a socket under a missing folder before the application exists, so
 * PulseSoundOutput can reach no server. One output then plays a five-second tone, an empty sound
 * and a sound with zero channels, each three times in a row, and the test checks that finished
 * comes only after play() returns, once per play, within two seconds, carrying NotHeard.
 */
#include "platform/PulseSoundOutput.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

Q_DECLARE_METATYPE(PcmSound)

// With no audio server at all, a play ends at once as not heard: the program runs on, nothing waits forever.
class TestSoundOutput : public QObject
{
    Q_OBJECT
private slots:
    void withoutAServerPlaysEndAtOnce_data();
    void withoutAServerPlaysEndAtOnce();
};

void TestSoundOutput::withoutAServerPlaysEndAtOnce_data()
{
    QTest::addColumn<PcmSound>("sound");
    PcmSound tone;
    tone.samples = QByteArray(22050 * 2 * 5, '\x20'); // five seconds
    QTest::newRow("five seconds") << tone;
    QTest::newRow("empty") << PcmSound {};
    PcmSound noChannels = tone;
    noChannels.channels = 0;
    QTest::newRow("no channels") << noChannels;
}

void TestSoundOutput::withoutAServerPlaysEndAtOnce()
{
    QFETCH(PcmSound, sound);
    PulseSoundOutput output;
    QSignalSpy finished(&output, &SoundOutput::finished);
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer playing;
        playing.start();
        output.play(sound);
        // Earlier rounds left exactly i signals, so any more here would have been emitted inside
        // play().
        QCOMPARE(finished.size(), i); // never from inside play()
        QVERIFY(output.isPlaying());
        QVERIFY(finished.wait(2000));
        QVERIFY2(playing.elapsed() < 2000, "a play without a server waited for its length");
        QVERIFY(!output.isPlaying());
        QCOMPARE(finished.last().first().value<PlayOutcome>(), PlayOutcome::NotHeard);
    }
    // The pause lets a late or duplicate finished signal show up before the final count.
    QTest::qWait(100);
    QCOMPARE(finished.size(), 3);
}

int main(int argc, char* argv[])
{
    qputenv("PULSE_SERVER", "unix:/nonexistent/lanzhong-test/native");
    QCoreApplication app(argc, argv);
    TestSoundOutput test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_soundoutput.moc"
