// The reader on the program's own path: the main window with the real sound output and speech, "TTS朗读"
// opening the reader on a 1 MB "考试须知.txt", "播放" pressed, the reading left to run. Prints:
//   reader_first_play_ms   "播放" -> the reading's first sound handed to the sound output
//   reader_first_sound_ms  "播放" -> its first audible sample on the audio server's null-sink monitor
//   reader_rss_peak_mb     the process's peak resident memory (VmHWM) up to the end of the reading time
//   reader_rss_end_mb      its resident memory at the end
// The reading runs for LZ_BENCH_READER_SECONDS (30) seconds; then the reader is closed.
#include "app/AppServices.h"
#include "app/ProgramWindows.h"
#include "bench/common/Probes.h"
#include "instructions/InstructionsFile.h"
#include "instructions/TForm7.h"
#include "platform/Clock.h"
#include "platform/EspeakSpeech.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

using namespace BenchProbes;

constexpr qint64 TextBytes = 1024 * 1024;
// The first sound is looked for this long after "播放"; the monitor is not recorded longer.
constexpr int FirstSoundWithinMs = 5000;

// A kB figure of /proc/self/status ("VmRSS", "VmHWM").
double statusMb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field)) + 1).trimmed().split(' ').value(0).toDouble()
                / 1024;
    }
    return 0;
}

// The rules as schools write them, repeated to 1 MB, in the encoding a Chinese Windows machine writes.
bool writeRules(const QString& path)
{
    const QByteArray page
        = QStringEncoder("GBK").encode(InstructionsFile::defaultText() + QStringLiteral("\r\n"));
    QByteArray rules;
    while (rules.size() + page.size() <= TextBytes)
        rules += page;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(rules) == rules.size();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int seconds = qEnvironmentVariableIntValue("LZ_BENCH_READER_SECONDS") > 0
        ? qEnvironmentVariableIntValue("LZ_BENCH_READER_SECONDS")
        : 30;

    QTemporaryDir folder;
    const QDir bin(QStringLiteral(LZ_BIN_DIR));
    for (const QString& name : bin.entryList({ QStringLiteral("*.wav") }, QDir::Files))
        QFile::link(bin.filePath(name), folder.filePath(name));
    if (!writeRules(InstructionsFile::defaultPath(folder.path()))) {
        std::fprintf(stderr, "bench_reader: cannot write the rules text\n");
        return 1;
    }

    MonitorCapture capture;
    if (!capture.start()) {
        std::fprintf(stderr, "bench_reader: cannot start parec\n");
        return 1;
    }

    const SystemClock clock;
    StderrMessages messages;
    TimedOutput output;
    EspeakSpeech speech;
    const AppServices services { ProgramFolders::portable(folder.path()), &clock, &messages, &output,
        &speech };
    ProgramWindows windows(app, services);
    TForm1& form1 = windows.form1;
    form1.show();

    qint64 pressedNs = 0;
    // "TTS朗读" shows the reader modally; once it shows, "播放", then the reading runs its time.
    QTimer::singleShot(1500, &form1, [&] {
        QTimer::singleShot(0, &form1, [&] {
            auto* reader = form1.findChild<TForm7*>();
            if (!reader) {
                std::fprintf(stderr, "bench_reader: no reader\n");
                app.exit(1);
                return;
            }
            output.firstPlayNs.reset();
            pressedNs = monotonicNs();
            reader->Button2->click();
            QTimer::singleShot(FirstSoundWithinMs, &form1, [&capture] { capture.stop(); });
            QTimer::singleShot(seconds * 1000, reader, [&, reader] {
                const double peak = statusMb("VmHWM:");
                const double now = statusMb("VmRSS:");
                reader->close();
                printFigure("reader_first_play_ms", output.firstPlayNs, pressedNs);
                printFigure(
                    "reader_first_sound_ms", capture.firstAudibleNs(pressedNs, AudibleLevel), pressedNs);
                std::printf("reader_rss_peak_mb: %.1f\n", peak);
                std::printf("reader_rss_end_mb: %.1f\n", now);
                app.exit(0);
            });
        });
        form1.BitBtn2->click();
    });
    return app.exec();
}
