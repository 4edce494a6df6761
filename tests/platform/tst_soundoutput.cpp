#include "platform/QtSoundOutput.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

// With no audio server at all, a play ends at once: the program runs on, nothing waits forever.
class TestSoundOutput : public QObject {
    Q_OBJECT
private slots:
    void withoutAServerPlaysEndAtOnce();
};

void TestSoundOutput::withoutAServerPlaysEndAtOnce()
{
    QtSoundOutput output;
    QSignalSpy finished(&output, &SoundOutput::finished);
    PcmSound tone;
    tone.samples = QByteArray(22050 * 2 * 5, '\x20'); // five seconds
    for (int i = 0; i < 3; ++i) {
        output.play(tone);
        QVERIFY(finished.wait(2000));
        QVERIFY(!output.isPlaying());
    }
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
