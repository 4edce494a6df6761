// The sound files the build puts beside the program: every one must be there, readable and audible, and the
// three voice families must really be three different voices.

#include "engine/Catalogue.h"
#include "platform/WavFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// The folder holding the built program and the sound files beside it; every supplied file is
// looked up through it.
const QDir binDir(QStringLiteral(LZ_BIN_DIR));
// familiesAreDifferentVoices reads index 0 as the male voice, 1 as the female voice and 2 as the
// computer voice. Only the first character of each reaches Catalogue::fileName.
const QString supplied[] = { QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("e") };

// Reads the file as 16-bit PCM and keeps the first channel of each frame, scaled by 1/32768 so
// that full scale lies between -1 and just under 1. A file that cannot be read ends the whole run
// through qFatal instead of failing one row.
std::vector<double> samplesOf(const QString& name)
{
    QString error;
    const auto pcm = WavFile::readPcm(binDir.filePath(name), &error);
    if (!pcm)
        qFatal("%s: %s", qPrintable(name), qPrintable(error));
    const auto* raw = reinterpret_cast<const qint16*>(pcm->samples.constData());
    std::vector<double> samples(pcm->frameCount());
    for (qint64 i = 0; i < pcm->frameCount(); ++i)
        samples[i] = raw[i * pcm->channels] / 32768.0;
    return samples;
}

// Root mean square of the window [from, from + count), cut off at the end of x; the default count
// reaches the end. Example: with 100 samples, from 90 and count 20 give to = 100 and a mean over
// 10 samples. An empty window gives 0 instead of a division by zero.
double rms(const std::vector<double>& x, std::size_t from = 0, std::size_t count = SIZE_MAX)
{
    const std::size_t to = std::min(x.size(), count == SIZE_MAX ? x.size() : from + count);
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += x[i] * x[i];
    return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

// Median fundamental frequency over the clearly voiced 40 ms frames, by autocorrelation (60..400 Hz).
double medianPitch(const std::vector<double>& x, int rate)
{
    // Frames are 40 ms long and step by half a frame: at 22050 Hz a frame is 882 samples and the
    // step is 441.
    const int frame = rate / 25;
    std::vector<double> pitches;
    for (std::size_t start = 0; start + frame <= x.size(); start += frame / 2) {
        const double energy = rms(x, start, frame);
        // A frame with an RMS under 0.05 is too quiet to give a reliable pitch.
        if (energy < 0.05)
            continue;
        int bestLag = 0;
        double best = 0.5; // correlation a voiced frame must reach
        // Lags from rate/400 to rate/60 cover 400 Hz down to 60 Hz; at 22050 Hz that is lags 55 to
        // 367.
        for (int lag = rate / 400; lag <= rate / 60; ++lag) {
            double c = 0.0;
            for (int i = 0; i + lag < frame; ++i)
                c += x[start + i] * x[start + i + lag];
            // energy² · frame is the frame's sum of squares, so c comes near 1 for a signal that
            // repeats every lag samples, whatever its loudness.
            c /= energy * energy * frame;
            if (c > best) {
                best = c;
                bestLag = lag;
            }
        }
        // A frame whose correlation never passed 0.5 counts as unvoiced and adds nothing.
        // Otherwise, for example, lag 147 at 22050 Hz gives 150 Hz.
        if (bestLag > 0)
            pitches.push_back(double(rate) / bestLag);
    }
    // With no voiced frame the result is 0 Hz, which the male range check then refuses.
    if (pitches.empty())
        return 0.0;
    // nth_element puts the middle element in place without a full sort; for an even count it picks
    // the upper of the two middle values.
    std::nth_element(pitches.begin(), pitches.begin() + pitches.size() / 2, pitches.end());
    return pitches[pitches.size() / 2];
}

// Long-term spectrum: log energy share of 24 log-spaced frequencies from 100 Hz to 5 kHz.
std::vector<double> spectrum(const std::vector<double>& x, int rate)
{
    constexpr int bins = 24;
    constexpr int frame = 512;
    // Each band starts at 1e-12 so that a silent band never reaches log10(0).
    std::vector<double> energy(bins, 1e-12);
    for (int k = 0; k < bins; ++k) {
        // k = 0 gives 100 Hz and k = 23 gives 100 · 50 = 5000 Hz; each step multiplies the
        // frequency by 50^(1/23).
        const double frequency = 100.0 * std::pow(50.0, double(k) / (bins - 1));
        const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * frequency / rate);
        for (std::size_t start = 0; start + frame <= x.size(); start += frame) {
            double s1 = 0.0, s2 = 0.0; // Goertzel
            for (int i = 0; i < frame; ++i) {
                const double s0 = x[start + i] + coefficient * s1 - s2;
                s2 = s1;
                s1 = s0;
            }
            // Goertzel power of this 512-sample block at the band's frequency, summed over all
            // whole blocks. A trailing partial block is left out.
            energy[k] += s1 * s1 + s2 * s2 - coefficient * s1 * s2;
        }
    }
    double total = 0.0;
    for (double e : energy)
        total += e;
    // Each band becomes the log10 of its share of the total, so every value is at most 0. Loudness
    // cancels out and only the spectral shape is compared.
    for (double& e : energy)
        e = std::log10(e / total);
    return energy;
}

// Mean absolute difference of two log spectra of equal length. A distance of 0.2 means the bands
// differ on average by a factor of about 10^0.2 ≈ 1.6.
double spectralDistance(const std::vector<double>& a, const std::vector<double>& b)
{
    double sum = 0.0;
    for (std::size_t k = 0; k < a.size(); ++k)
        sum += std::abs(a[k] - b[k]);
    return sum / double(a.size());
}

QString voiceFile(const QString& family, int announcement)
{
    return Catalogue::fileName(family.at(0), announcement);
}

} // namespace

class TestSounds : public QObject
{
    Q_OBJECT

private slots:
    void suppliedFile_data();
    void suppliedFile();
    void familiesAreDifferentVoices_data();
    void familiesAreDifferentVoices();
    void generationIsReproducible();
    void fileDoesNotDependOnWhatWasMadeBefore_data();
    void fileDoesNotDependOnWhatWasMadeBefore();
    void readsNoUninitialisedMemory();
    void failsClearly_data();
    void failsClearly();
};

// Each row gives a file, its allowed length in milliseconds (both bounds inclusive) and whether it
// must have the template format. There are 3 × 8 voice files, two cues and the templates of codes
// 2, 4 and 7: 29 rows in all.
void TestSounds::suppliedFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("minMs");
    QTest::addColumn<int>("maxMs");
    QTest::addColumn<bool>("template16BitMono");

    for (const QString& family : supplied) {
        for (int n = 1; n <= 8; ++n) {
            const QString name = voiceFile(family, n);
            // Rows are named after their files, so a failure names the file.
            QTest::newRow(qPrintable(name)) << name << 1000 << 8000 << false;
        }
    }
    QTest::newRow("bell") << QStringLiteral("ringing.wav") << 1500 << 3000 << false;
    QTest::newRow("whistle") << QStringLiteral("whistling.wav") << 1000 << 2000 << false;
    // Recordings take the template's wave format, so it must be the one the recorder writes.
    for (int code : { 2, 4, 7 }) {
        const QString name = Catalogue::templateOf(code);
        QTest::newRow(qPrintable(name)) << name << 100 << 1000 << true;
    }
}

void TestSounds::suppliedFile()
{
    QFETCH(QString, name);
    QFETCH(int, minMs);
    QFETCH(int, maxMs);
    QFETCH(bool, template16BitMono);

    const QString path = binDir.filePath(name);
    // Checked first so that a missing file fails with its path rather than with a read error.
    QVERIFY2(QFile::exists(path), qPrintable(path));
    QString error;
    const auto wav = WavFile::read(path, &error);
    QVERIFY2(wav, qPrintable(error));
    QVERIFY2(wav->durationMs() >= minMs && wav->durationMs() <= maxMs,
        qPrintable(QStringLiteral("%1 ms").arg(wav->durationMs())));
    if (template16BitMono)
        QCOMPARE(wav->format, (WavFormat { 1, 1, 22050, 16 }));

    // samplesOf reads the same file again, as samples; if readPcm refuses a file that
    // WavFile::read accepted, the run ends through qFatal.
    const auto samples = samplesOf(name);
    // A whole-file RMS above 0.03 of full scale rules out silent or nearly silent files.
    QVERIFY2(rms(samples) > 0.03, qPrintable(QStringLiteral("RMS %1").arg(rms(samples))));
    // Leading silence would delay every Announcement after its cue.
    QVERIFY(rms(samples, 0, wav->format.sampleRate / 5) > 0.001);
}

void TestSounds::familiesAreDifferentVoices_data()
{
    QTest::addColumn<int>("announcement");
    for (int n = 1; n <= 8; ++n)
        QTest::addRow("announcement %d", n) << n;
}

void TestSounds::familiesAreDifferentVoices()
{
    QFETCH(int, announcement);
    // Every voice file is analysed as if sampled at 22050 Hz; the pitch and band frequencies are
    // only right for files at that rate.
    constexpr int rate = 22050;

    std::vector<std::vector<double>> spectra;
    std::vector<double> pitches;
    for (const QString& family : supplied) {
        const auto samples = samplesOf(voiceFile(family, announcement));
        spectra.push_back(spectrum(samples, rate));
        pitches.push_back(medianPitch(samples, rate));
    }
    // "男声普通话" is a man's voice, "女声普通话" a woman's: about an octave apart.
    const double male = pitches[0];
    const double female = pitches[1];
    QVERIFY2(male > 60.0 && male < 160.0, qPrintable(QStringLiteral("male pitch %1 Hz").arg(male)));
    // Example: a male median of 120 Hz requires more than 180 Hz from the female voice.
    QVERIFY2(female > 1.5 * male, qPrintable(QStringLiteral("female pitch %1 Hz").arg(female)));

    // The computer voice must not pass for either of the others: a different timbre throughout.
    for (int other : { 0, 1 }) {
        const double distance = spectralDistance(spectra[2], spectra[other]);
        QVERIFY2(
            distance > 0.2, qPrintable(QStringLiteral("e vs %1: %2").arg(supplied[other]).arg(distance)));
    }
}

// Runs the generation tool into an empty temporary folder. Every .wav it makes must equal, byte
// for byte, the file of the same name beside the program.
void TestSounds::generationIsReproducible()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess tool;
    tool.start(QStringLiteral(LZ_MAKE_SOUNDS), { dir.path() });
    // If the tool is still running after 60 s, waitForFinished returns false and the test fails;
    // QProcess's destructor then kills the tool.
    QVERIFY(tool.waitForFinished(60000));
    QCOMPARE(tool.exitCode(), 0);

    // Only .wav files count, sorted by name; any other file in the folder is ignored.
    const QStringList made = QDir(dir.path()).entryList({ QStringLiteral("*.wav") }, QDir::Files, QDir::Name);
    QCOMPARE(made.size(), 29);
    for (const QString& name : made) {
        QFile fresh(QDir(dir.path()).filePath(name));
        QFile built(binDir.filePath(name));
        QVERIFY(fresh.open(QIODevice::ReadOnly) && built.open(QIODevice::ReadOnly));
        QVERIFY2(fresh.readAll() == built.readAll(), qPrintable(name));
    }
}

void TestSounds::fileDoesNotDependOnWhatWasMadeBefore_data()
{
    QTest::addColumn<QStringList>("names");
    // The full generation makes c01 after the whole male voice family, c02 after c01, a08 after a07 ...
    QTest::newRow("a female voice alone") << QStringList { QStringLiteral("c01.wav") };
    QTest::newRow("a female after a male voice")
        << QStringList { QStringLiteral("a01.wav"), QStringLiteral("c02.wav") };
    QTest::newRow("last of each family")
        << QStringList { QStringLiteral("a08.wav"), QStringLiteral("c08.wav"), QStringLiteral("e08.wav") };
}

// A supplied voice file is a function of its voice and text alone: made on its own, it has the bytes the full
// generation of the build gave it.
void TestSounds::fileDoesNotDependOnWhatWasMadeBefore()
{
    QFETCH(QStringList, names);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess tool;
    // The tool takes the output folder first, then the names of the files to make.
    tool.start(QStringLiteral(LZ_MAKE_SOUNDS), QStringList { dir.path() } + names);
    QVERIFY(tool.waitForFinished(60000));
    // The tool's error output becomes the failure message.
    QVERIFY2(tool.exitCode() == 0, tool.readAllStandardError().constData());

    // Exactly the requested files must appear, no more.
    QCOMPARE(QDir(dir.path()).entryList({ QStringLiteral("*.wav") }, QDir::Files).size(), names.size());
    for (const QString& name : names) {
        QFile fresh(QDir(dir.path()).filePath(name));
        QFile built(binDir.filePath(name));
        QVERIFY(fresh.open(QIODevice::ReadOnly) && built.open(QIODevice::ReadOnly));
        QVERIFY2(fresh.readAll() == built.readAll(), qPrintable(name));
    }
}

// A read of memory never written would make the sounds differ from one run to the next. One file of each
// voice family and the synthesised ones, under valgrind's memcheck, the speaking children included.
void TestSounds::readsNoUninitialisedMemory()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess memcheck;
    // --error-exitcode=9 turns any reported memcheck error into a non-zero exit. --trace-children
    // follows the processes the tool starts, and --track-origins reports where uninitialised
    // values came from.
    memcheck.start(QStringLiteral("valgrind"),
        { QStringLiteral("--tool=memcheck"), QStringLiteral("--trace-children=yes"),
            QStringLiteral("--error-exitcode=9"), QStringLiteral("--track-origins=yes"),
            QStringLiteral(LZ_MAKE_SOUNDS), dir.path(), QStringLiteral("a01.wav"), QStringLiteral("c01.wav"),
            QStringLiteral("e01.wav"), QStringLiteral("ringing.wav"), QStringLiteral("whistling.wav"),
            QStringLiteral("000.wav") });
    // waitForStarted fails when valgrind cannot be run at all, which gives a clear message instead
    // of a timeout.
    QVERIFY2(memcheck.waitForStarted(), "valgrind is missing (scripts/install-deps installs it)");
    // The limit is five minutes, because programs run many times slower under valgrind.
    QVERIFY(memcheck.waitForFinished(300000));
    const QByteArray report = memcheck.readAllStandardError();
    // The exit status catches a crash, and the exit code catches any memcheck error; valgrind's
    // report on standard error is the failure message.
    QVERIFY2(memcheck.exitStatus() == QProcess::NormalExit && memcheck.exitCode() == 0, report.constData());
    // Six names were given, so six files are expected.
    QCOMPARE(QDir(dir.path()).entryList({ QStringLiteral("*.wav") }, QDir::Files).size(), 6);
}

// What keeps the tool from doing its work, and the message it must then give instead of writing files.
enum class Obstacle { OutputIsAFile, NoSpeechData, NoMandarinVoice, UnknownFileName };

// Each row names an obstacle and a fragment the tool's error output must contain.
void TestSounds::failsClearly_data()
{
    QTest::addColumn<Obstacle>("obstacle");
    QTest::addColumn<QString>("message");
    QTest::newRow("output folder cannot be made")
        << Obstacle::OutputIsAFile << QStringLiteral("cannot create");
    QTest::newRow("espeak-ng data missing")
        << Obstacle::NoSpeechData << QStringLiteral("cannot be initialised");
    QTest::newRow("Mandarin voice missing") << Obstacle::NoMandarinVoice << QStringLiteral("has no voice");
    QTest::newRow("no such supplied file")
        << Obstacle::UnknownFileName << QStringLiteral("no supplied sound is called c09.wav");
}

void TestSounds::failsClearly()
{
    QFETCH(Obstacle, obstacle);
    QFETCH(QString, message);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QDir root(dir.path());
    // By default the output folder is a not yet existing "sounds" folder inside the temporary
    // folder.
    QString output = root.filePath(QStringLiteral("sounds"));
    QStringList names;
    // The tool inherits this test's environment, changed only where a case below says so.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString data = root.filePath(QStringLiteral("espeak-ng-data"));
    switch (obstacle) {
    case Obstacle::OutputIsAFile: {
        // A plain file named "sounds" is created, so "sounds/inner" cannot be made as a folder
        // beneath it.
        QFile file(output);
        QVERIFY(file.open(QIODevice::WriteOnly));
        output += QStringLiteral("/inner");
        break;
    }
    case Obstacle::NoSpeechData:
        // ESPEAK_DATA_PATH points at the parent of this empty espeak-ng-data folder.
        QVERIFY(root.mkpath(data));
        env.insert(QStringLiteral("ESPEAK_DATA_PATH"), dir.path());
        break;
    case Obstacle::NoMandarinVoice: {
        // The real data without its language definitions: the engine starts but knows no voice.
        QVERIFY(root.mkpath(data));
        // Initialises espeak-ng in this test process with its default data path, so that
        // espeak_Info reports where the real data lives.
        espeak_ng_InitializePath(nullptr);
        const char* realData = nullptr;
        espeak_Info(&realData);
        const QDir real(QString::fromLocal8Bit(realData));
        // Every entry of the real data except "lang" is linked into the otherwise empty folder.
        for (const QString& entry : real.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            if (entry != QLatin1String("lang"))
                QVERIFY(QFile::link(real.filePath(entry), QDir(data).filePath(entry)));
        }
        env.insert(QStringLiteral("ESPEAK_DATA_PATH"), dir.path());
        break;
    }
    case Obstacle::UnknownFileName:
        // Family numbers here run only up to 8, so c09.wav names no supplied sound.
        names << QStringLiteral("c09.wav");
        break;
    }

    QProcess tool;
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral(LZ_MAKE_SOUNDS), QStringList { output } + names);
    QVERIFY(tool.waitForFinished(60000));
    // The tool must exit normally with a non-zero code: it reports the problem itself rather than
    // crashing.
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QVERIFY(tool.exitCode() != 0);
    const QString errors = QString::fromLocal8Bit(tool.readAllStandardError());
    QVERIFY2(errors.contains(message), qPrintable(errors));
    // No .wav may appear. For the file obstacle the output folder never exists, and its listing is
    // then empty.
    QVERIFY(QDir(output).entryList({ QStringLiteral("*.wav") }, QDir::Files).isEmpty());
}

QTEST_GUILESS_MAIN(TestSounds)
#include "tst_sounds.moc"
