/*
 * Carries out the checks behind 开考前检查 against the live system: the audio server and its default
 * output, the day's sound files, text to speech, clock synchronisation, writable folders and
 * keeping the screen awake. Each check turns what it finds into CheckResult values with a message
 * on what to do. runPreflight collects them in a fixed order. preflightSummary keeps only the
 * results that need attention.
 */
#include "plan/Preflight.h"

#include "engine/SoundLibrary.h"
#include "platform/AudioProbe.h"
#include "platform/ClockSync.h"
#include "platform/EspeakSpeech.h"
#include "platform/KeepAwake.h"
#include "platform/SpeechEngine.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace {

using Level = CheckResult::Level;

const QString ListSeparator = QStringLiteral("、");

// Appends a single result when the server is unreachable or silent. When the server answered, it
// appends a second result about the default output.
void checkAudio(QList<CheckResult>& results)
{
    const QString serverTitle = QStringLiteral("音频服务");
    const AudioOutputState state = AudioProbe::defaultOutput();
    switch (state.server) {
    case AudioOutputState::Server::Unreachable:
        results.append({ serverTitle, Level::Failure,
            QStringLiteral("无法连接音频服务：请检查声卡与 PulseAudio 是否在运行") });
        return; // with no server there is no output to ask about
    case AudioOutputState::Server::Silent:
        results.append({ serverTitle, Level::Failure,
            QStringLiteral("音频服务无响应：请重新启动 PulseAudio 或重新启动电脑") });
        return;
    case AudioOutputState::Server::Answered:
        results.append(
            { serverTitle, Level::Pass, QStringLiteral("已连接 %1").arg(state.serverName.trimmed()) });
        break;
    }
    const QString outputTitle = QStringLiteral("声音输出");
    if (!state.hasOutput) {
        results.append({ outputTitle, Level::Failure,
            QStringLiteral("没有默认声音输出：请接好音箱，并在声音设置中选择输出设备") });
        return;
    }
    const QString output = QStringLiteral("“%1”").arg(state.outputName);
    // Muting is tested before volume, so a muted output warns at any volume. Otherwise 49% warns
    // and 50% passes.
    if (state.muted)
        results.append({ outputTitle, Level::Warning,
            QStringLiteral("%1已静音（音量 %2%）：请取消静音").arg(output).arg(state.volumePercent) });
    else if (state.volumePercent < 50)
        results.append({ outputTitle, Level::Warning,
            QStringLiteral("%1音量只有 %2%：请调高音量").arg(output).arg(state.volumePercent) });
    else
        results.append(
            { outputTitle, Level::Pass, QStringLiteral("%1音量 %2%").arg(output).arg(state.volumePercent) });
}

// Found as the run finds it, by a sound library of its own: a file that is missing or does not decode is
// played as the default chime.
CheckResult checkFiles(const PreflightRequest& request)
{
    const QString title = QStringLiteral("声音文件");
    // Empty names are dropped and repeats kept once, in order of first appearance, so each file is
    // looked up and named only once.
    QStringList distinct;
    for (const QString& name : request.files)
        if (!name.isEmpty() && !distinct.contains(name))
            distinct.append(name);
    QStringList missing, notRecorded, undecodable;
    SoundLibrary library(request.soundDirs);
    for (const QString& name : std::as_const(distinct)) {
        switch (library.find(name).state) {
        case SoundLibrary::State::Found:
            break;
        case SoundLibrary::State::Missing:
            (request.customFiles.contains(name) ? notRecorded : missing).append(name);
            break;
        case SoundLibrary::State::Unreadable:
            undecodable.append(name);
            break;
        }
    }
    if (missing.isEmpty() && notRecorded.isEmpty() && undecodable.isEmpty()) {
        // When nothing is wrong, a plan that plays no files at all gets its own pass message.
        if (distinct.isEmpty())
            return { title, Level::Pass, QStringLiteral("今天没有要播放的声音文件") };
        return { title, Level::Pass, QStringLiteral("%1 个声音文件都能播放").arg(distinct.size()) };
    }
    QStringList found;
    if (!missing.isEmpty())
        found << QStringLiteral("缺少 %1").arg(missing.join(ListSeparator));
    if (!notRecorded.isEmpty())
        found << QStringLiteral("自定义语音尚未录制 %1").arg(notRecorded.join(ListSeparator));
    if (!undecodable.isEmpty())
        found << QStringLiteral("无法读取 %1").arg(undecodable.join(ListSeparator));
    return { title, Level::Failure,
        QStringLiteral("%1：这些将改放默认提示音，请补齐或重新录制").arg(found.join(QStringLiteral("；"))) };
}

CheckResult checkSpeech(SpeechEngine* speech)
{
    const QString title = QStringLiteral("文字转语音");
    const QString sentence = QStringLiteral("考试开始");
    // Starts from the reason espeak would be unavailable. With no engine, this is the reason
    // reported; synthesize may replace it with its own.
    QString error = EspeakSpeech::unavailableReason();
    const std::optional<PcmSound> sound = speech ? speech->synthesize(sentence, &error) : std::nullopt;
    // A sound that exists but holds no samples still fails.
    if (sound && !sound->isEmpty())
        return { title, Level::Pass, QStringLiteral("测试句“%1”朗读正常").arg(sentence) };
    if (error.isEmpty())
        error = QStringLiteral("测试句没有读出声音");
    return { title, Level::Failure,
        QStringLiteral("%1：请安装 espeak-ng 及其普通话语音，或改用录制的语音").arg(error) };
}

CheckResult checkClock(const QDateTime& now)
{
    const QString title = QStringLiteral("系统时钟");
    const QString time = QStringLiteral("本机时间 %1，").arg(now.toString(QStringLiteral("HH:mm:ss")));
    QString why;
    // The clock check only ever warns, never fails. For Unknown, the reason from query is shown.
    switch (ClockSync::query(&why)) {
    case ClockSync::State::Synchronized:
        return { title, Level::Pass, time + QStringLiteral("已与网络时间同步") };
    case ClockSync::State::NotSynchronized:
        return { title, Level::Warning, time + QStringLiteral("系统时钟未与网络时间同步：请核对学校铃声") };
    case ClockSync::State::Unknown:
        break;
    }
    return { title, Level::Warning,
        time + QStringLiteral("无法确认系统时钟是否同步（%1）：请核对学校铃声").arg(why) };
}

// Writes and removes a file in `folder`. A folder not there yet is made for the test, and what was made is
// removed again (only folders left empty: nothing that was there before).
bool writable(const QString& folder)
{
    const QString path = QDir::cleanPath(QDir(folder).absolutePath());
    QString missingTop;
    // Walks up from the target until an existing directory is met, so missingTop ends as the
    // highest missing one. For /a/b/c where only /a exists, it ends as /a/b.
    for (QString dir = path; !QFileInfo::exists(dir); dir = QFileInfo(dir).path())
        missingTop = dir;
    const auto removeMade = [&] {
        if (missingTop.isEmpty())
            return;
        // Removes directories from the target upward, stopping past missingTop or at the first one
        // rmdir refuses, such as one that is not empty.
        for (QString dir = path; dir.size() >= missingTop.size(); dir = QFileInfo(dir).path())
            if (!QDir().rmdir(dir))
                break;
    };
    if (!missingTop.isEmpty() && !QDir().mkpath(path)) {
        removeMade(); // mkpath may have made some of the way
        return false;
    }
    bool ok = false;
    {
        // The probe is kept in its own block so the temporary file is removed when it is
        // destroyed, before removeMade tries to delete the folders around it.
        QTemporaryFile probe(QDir(path).filePath(QStringLiteral(".lanzhong-check-XXXXXX")));
        ok = probe.open() && probe.write("\n", 1) == 1 && probe.flush();
    }
    removeMade();
    return ok;
}

CheckResult checkFolders(const QStringList& folders)
{
    const QString title = QStringLiteral("文件夹");
    QStringList failed;
    // Every folder is tried even after one fails, so the message lists all that failed.
    for (const QString& folder : folders)
        if (!writable(folder))
            failed.append(QDir::toNativeSeparators(folder));
    if (failed.isEmpty())
        return { title, Level::Pass, QStringLiteral("程序文件夹与记录文件夹都可以写入") };
    return { title, Level::Failure,
        QStringLiteral("无法写入 %1：设置、录音与播放记录将无法保存，请检查权限与磁盘空间")
            .arg(failed.join(ListSeparator)) };
}

CheckResult checkScreen()
{
    const QString title = QStringLiteral("屏幕保护");
    const QStringList methods = ScreenInhibitor::availableMethods();
    // A missing method only warns; this check never fails.
    if (methods.isEmpty())
        return { title, Level::Warning,
            QStringLiteral("无法阻止屏幕保护：倒计时屏幕可能变黑，请在系统设置中关闭屏幕保护与自动关屏") };
    return { title, Level::Pass,
        QStringLiteral("倒计时期间屏幕保持点亮（%1）").arg(methods.join(QLatin1Char(' '))) };
}

} // namespace

QList<CheckResult> runPreflight(const PreflightRequest& request)
{
    QList<CheckResult> results;
    // Adds one or two results itself, so it takes the list instead of returning a single result.
    checkAudio(results);
    results.append(checkFiles(request));
    if (request.speechChosen)
        results.append(checkSpeech(request.speech));
    results.append(checkClock(request.now));
    results.append(checkFolders(request.folders));
    results.append(checkScreen());
    return results;
}

QString preflightSummary(const QList<CheckResult>& results)
{
    QStringList lines;
    for (const CheckResult& result : results)
        if (result.level != Level::Pass)
            lines.append(result.title + QStringLiteral("：") + result.message);
    return lines.join(QLatin1Char('\n'));
}
