// Shows the countdown screen with a plausible exam day and prints the CPU it used while shown:
//   bench_countdown [seconds]                       cpu_percent_countdown: <percent of one core>
//   bench_countdown --shot <file.png> --mode <in-progress|next|day-over>
// The second form freezes the clock at a moment of that mode, shows the screen, closes it and shows it again
// as "关闭" and then "全屏" do, and saves it after its first refresh.
#include "countdown/TForm5.h"
#include "platform/Clock.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QPixmap>
#include <QRandomGenerator>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

namespace {

// A full day: six exams, the longest subject names among them.
const QString Summary
    = QStringLiteral("  今日考试科目 \r语文 08:00  (150分钟)   \r道德与法治 10:40  (90分钟)   \r"
                     "数学 14:30  (120分钟)   \r信息技术 16:40  (60分钟)   \r"
                     "化学 18:00  (90分钟)   \r英语 19:50  (100分钟)   ");

class FixedClock final : public Clock
{
public:
    explicit FixedClock(QDateTime at)
        : m_at(std::move(at))
    {
    }
    QDateTime now() const override { return m_at; }

private:
    QDateTime m_at;
};

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// What a minute pass leaves for the given mode, with the clock's time for it.
BroadcastFields fieldsFor(const QString& mode, QTime& time)
{
    BroadcastFields fields;
    fields.subject = Summary;
    fields.begintime = 640;
    fields.endtime = 630;
    fields.totaltime = 150;
    if (mode == QLatin1String("next")) {
        time = QTime(7, 49, 30);
        fields.begintime = 480;
        fields.endtime = 630;
        fields.totaltime = 1000;
    } else if (mode == QLatin1String("day-over")) {
        time = QTime(18, 10, 5);
        fields.begintime = fields.endtime = BroadcastFields::None;
    } else {
        time = QTime(9, 17, 42);
    }
    const int minute = time.hour() * 60 + time.minute();
    fields.dbegintime
        = fields.begintime == BroadcastFields::None ? BroadcastFields::None : fields.begintime - minute;
    fields.dendtime
        = fields.endtime == BroadcastFields::None ? BroadcastFields::None : fields.endtime - minute;
    return fields;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("seconds"), QStringLiteral("how long to stay shown (60)"));
    parser.addOption({ QStringLiteral("shot"), QStringLiteral("save a screenshot"), QStringLiteral("file") });
    parser.addOption({ QStringLiteral("mode"), QStringLiteral("in-progress, next or day-over"),
        QStringLiteral("mode"), QStringLiteral("in-progress") });
    parser.addHelpOption();
    parser.process(app);

    const auto title = [] { return QStringLiteral("实验中学考试自动广播系统"); };

    if (parser.isSet(QStringLiteral("shot"))) {
        QTime time;
        const BroadcastFields fields = fieldsFor(parser.value(QStringLiteral("mode")), time);
        const FixedClock clock(QDateTime(QDate(2026, 6, 7), time));
        QRandomGenerator random(7);
        TForm5 form(fields, clock, title, nullptr, &random);
        form.show();
        QTimer::singleShot(1300, &app, [&] {
            form.close();
            form.show();
        });
        QTimer::singleShot(2600, &app, [&] {
            const bool saved = form.grab().save(parser.value(QStringLiteral("shot")));
            app.exit(saved ? 0 : 1);
        });
        return app.exec();
    }

    const int seconds = parser.positionalArguments().value(0, QStringLiteral("60")).toInt();
    // An exam in progress for the whole run, counted against the real clock.
    const SystemClock clock;
    const QTime now = clock.now().time();
    BroadcastFields fields;
    fields.subject = Summary;
    fields.begintime = fields.dbegintime = BroadcastFields::None;
    fields.dendtime = 90;
    fields.endtime = now.hour() * 60 + now.minute() + fields.dendtime;
    fields.totaltime = 150;
    TForm5 form(fields, clock, title);

    QElapsedTimer wall;
    wall.start();
    const double cpuBefore = cpuSeconds();
    form.show();
    const double showCpu = cpuSeconds() - cpuBefore;
    // The steady state leaves out the show and the first refreshes, which fit and render the fonts.
    const int settle = std::min(5, seconds / 2);
    double cpuSettled = 0;
    qint64 wallSettled = 0;
    QTimer::singleShot(settle * 1000, &app, [&] {
        cpuSettled = cpuSeconds();
        wallSettled = wall.nsecsElapsed();
    });
    QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    app.exec();
    const double cpu = cpuSeconds() - cpuBefore;
    const qint64 elapsed = wall.nsecsElapsed();
    std::printf("first_show_cpu_ms: %.1f\n", showCpu * 1000.0);
    std::printf("cpu_percent_countdown_steady: %.3f\n",
        100.0 * (cpuSeconds() - cpuSettled) / (double(elapsed - wallSettled) / 1e9));
    std::printf("cpu_percent_countdown: %.3f\n", 100.0 * cpu / (double(elapsed) / 1e9));
    return 0;
}
