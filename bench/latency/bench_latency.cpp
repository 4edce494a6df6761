// One minute boundary on the program's own path: the exam run, without windows, with the real clock, sound
// output and speech, slot 1 starting at the next whole minute, started. Prints for that boundary:
//   pass_delay_ms    boundary -> the minute pass hands its first Announcement to the queue
//   play_call_ms     boundary -> the cue's sound handed to the sound output
//   first_sample_ms  boundary -> the cue's first audible sample on the audio server's null-sink monitor
// With --rooms <port> the run also feeds the room screens' service listening on that port, as the program's
// does, and it prints:
//   rooms_clients    the event streams the service had open at the minute pass
// bench/run starts it under libfaketime (FAKETIME=+X, FAKETIME_DONT_FAKE_MONOTONIC=1) so that the boundary
// comes a few seconds after launch; without it, it waits for the next minute of the real clock.
#include "bench/common/Probes.h"
#include "engine/ExamRun.h"
#include "journal/Journal.h"
#include "platform/Clock.h"
#include "platform/EspeakSpeech.h"
#include "platform/IniFile.h"
#include "rooms/RoomService.h"
#include "settings/SettingsFile.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <limits>
#include <optional>

namespace {

using namespace BenchProbes;

// How long after the boundary the monitor is recorded: the bell lasts 2.2 s.
constexpr qint64 RecordAfterBoundaryMs = 2500;

// Wall clock (faked by libfaketime) minus the monotonic clock (not faked), from the closest of a few pairs.
qint64 wallMinusMonotonicNs()
{
    qint64 best = 0;
    qint64 bestGap = std::numeric_limits<qint64>::max();
    for (int i = 0; i < 5; ++i) {
        const qint64 before = monotonicNs();
        const qint64 wall = nowNs(CLOCK_REALTIME);
        const qint64 after = monotonicNs();
        if (after - before < bestGap) {
            bestGap = after - before;
            best = wall - (before + after) / 2;
        }
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption roomsOption(
        QStringLiteral("rooms"), QStringLiteral("Serve the room screens on <port>."), QStringLiteral("port"));
    parser.addOption(roomsOption);
    parser.process(app);

    // A program folder of its own, with the supplied sounds.
    QTemporaryDir folder;
    const QDir bin(QStringLiteral(LZ_BIN_DIR));
    for (const QString& name : bin.entryList({ QStringLiteral("*.wav") }, QDir::Files))
        QFile::link(bin.filePath(name), folder.filePath(name));

    // Recording from the start: a new monitor stream needs a moment before it captures.
    MonitorCapture capture;
    if (!capture.start()) {
        std::fprintf(stderr, "bench_latency: cannot start parec\n");
        return 1;
    }

    const SystemClock clock;
    StderrMessages messages;
    TimedOutput output;
    EspeakSpeech speech;
    ExamRun run(ProgramFolders::portable(folder.path()), clock, &output, &speech);
    QObject::connect(
        &run, &ExamRun::failed, &app, [&messages](const QString& message) { messages.error(message); });
    SettingsFile::startUp(IniFile(SettingsFile::path(folder.path())), run);
    // Journaled as the program journals.
    Journal journal(QDir(folder.path()).filePath(QStringLiteral("播放记录")));
    journal.follow(run);
    std::optional<RoomService> rooms;
    if (parser.isSet(roomsOption)) {
        rooms.emplace(run);
        QObject::connect(&*rooms, &RoomService::statusChanged, &app, [&rooms, &messages] {
            if (rooms->status() == RoomService::Status::Failed)
                messages.error(rooms->failure());
        });
        rooms->apply(true, parser.value(roomsOption).toUShort());
    }

    // The next minute boundary that leaves Start's first tick time to come before it.
    const qint64 wallOffset = wallMinusMonotonicNs();
    constexpr qint64 MinuteNs = 60'000'000'000;
    const qint64 wallNow = monotonicNs() + wallOffset;
    qint64 boundaryWall = (wallNow / MinuteNs + 1) * MinuteNs;
    if (boundaryWall - wallNow < 1'500'000'000)
        boundaryWall += MinuteNs;
    const qint64 boundaryNs = boundaryWall - wallOffset;
    const QTime due = QDateTime::fromMSecsSinceEpoch(boundaryWall / 1'000'000).time();

    TimetableTexts timetable;
    timetable[0] = { QStringLiteral("语文"), QString::number(due.hour()), QString::number(due.minute()),
        QStringLiteral("60") };
    run.setTimetable([timetable] { return timetable; });
    run.start();

    std::optional<qint64> passNs;
    int roomClients = 0;
    QObject::connect(&run.queue(), &AnnouncementQueue::itemStarted, &app, [&] {
        if (passNs)
            return;
        passNs = monotonicNs();
        if (rooms)
            roomClients = rooms->clients();
    });

    const qint64 untilEndMs = (boundaryNs - monotonicNs()) / 1'000'000 + RecordAfterBoundaryMs;
    QTimer::singleShot(untilEndMs, &app, [&app] { app.exit(0); });
    app.exec();

    capture.stop();
    printFigure("pass_delay_ms", passNs, boundaryNs);
    printFigure("play_call_ms", output.firstPlayNs, boundaryNs);
    printFigure(
        "first_sample_ms", capture.firstAudibleNs(boundaryNs - 500'000'000, AudibleLevel), boundaryNs);
    if (rooms)
        std::printf("rooms_clients: %d\n", roomClients);
    return 0;
}
