/*
 * Checks WavFile. parse turns RIFF/WAVE bytes into a format and raw data, toPcm16 converts each
 * accepted layout to signed 16-bit samples, build and write produce a 44-byte-header file, and
 * read and readPcm load one from disk with fixed error texts. The helpers assemble files chunk by
 * chunk in little-endian order, with knobs to lie about sizes or drop pad bytes, so rows can
 * describe damaged files exactly. Accepted rows compare converted samples, refused rows compare
 * the reason text, and init gives every row its own temporary folder.
 */
#include "platform/ProgramError.h"
#include "platform/WavFile.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cmath>

namespace {

// Encodes one value as sizeof(T) little-endian bytes; the array starts uninitialized and
// qToLittleEndian fills every byte.
template <typename T> QByteArray le(T value)
{
    QByteArray bytes(sizeof(T), Qt::Uninitialized);
    qToLittleEndian<T>(value, bytes.data());
    return bytes;
}

// Concatenates the encodings, e.g. samples<float>({0.5f, -0.5f}) gives 8 bytes.
template <typename T> QByteArray samples(std::initializer_list<T> values)
{
    QByteArray bytes;
    for (T value : values)
        bytes += le<T>(value);
    return bytes;
}

// Two bytes per value, each cast to qint16 first, so callers keep to -32768..32767; {1, -1} gives
// 4 bytes.
QByteArray pcm16(const QList<int>& values)
{
    QByteArray bytes;
    for (int value : values)
        bytes += le<qint16>(qint16(value));
    return bytes;
}

// A chunk as a RIFF writer lays it out; `declared` lets it lie about its size, `pad` leaves out the pad byte.
QByteArray chunk(const char* id, const QByteArray& body, qint64 declared = -1, bool pad = true)
{
    // The size field holds the body length unless `declared` overrides it. The pad byte is never
    // counted, so a 3-byte body has size 3 and takes 12 bytes in all.
    QByteArray out = QByteArray(id, 4) + le<quint32>(quint32(declared < 0 ? body.size() : declared)) + body;
    if (pad && body.size() % 2)
        out += '\0';
    return out;
}

QByteArray riff(const QByteArray& chunks, qint64 declared = -1)
{
    // Without an override, the RIFF size counts the 4 bytes of "WAVE" plus every chunk, which is
    // the file length minus 8.
    return "RIFF" + le<quint32>(quint32(declared < 0 ? chunks.size() + 4 : declared)) + "WAVE" + chunks;
}

QByteArray fmt(int tag, int channels, quint32 rate, int bits)
{
    // Block align is bytes per frame: 2 channels of 16 bits give 4, and the byte rate at 22050 Hz
    // is then 88200. The body is 16 bytes.
    const quint32 blockAlign = channels * bits / 8;
    return chunk("fmt ",
        le<quint16>(tag) + le<quint16>(channels) + le<quint32>(rate) + le<quint32>(rate * blockAlign)
            + le<quint16>(blockAlign) + le<quint16>(bits));
}

// WAVE_FORMAT_EXTENSIBLE naming its real format in the subformat GUID.
QByteArray fmtExtensible(int subFormat, int channels, quint32 rate, int bits, int validBits,
    const QByteArray& guidTail = QByteArray::fromHex("00001000800000aa00389b71"))
{
    // After the same 16 bytes comes a 22-byte extension: valid bits, a channel mask, and a 16-byte
    // GUID. The GUID's first 4 bytes carry the subformat tag and its last 12 come from guidTail,
    // 40 body bytes in all.
    const quint32 blockAlign = channels * bits / 8;
    return chunk("fmt ",
        le<quint16>(0xFFFE) + le<quint16>(channels) + le<quint32>(rate) + le<quint32>(rate * blockAlign)
            + le<quint16>(blockAlign) + le<quint16>(bits) + le<quint16>(22) + le<quint16>(validBits)
            + le<quint32>(channels == 2 ? 3 : 4) + le<quint32>(subFormat) + guidTail);
}

QByteArray data(const QByteArray& body, qint64 declared = -1)
{
    return chunk("data", body, declared);
}

// Seeded, so every run builds the same bytes and a failing row can be repeated.
QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes)
        c = char(random.bounded(256));
    return bytes;
}

void putFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class TestWavFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void decode_data();
    void decode();
    void refuse_data();
    void refuse();
    void readRefuses_data();
    void readRefuses();
    void buildReadsBack_data();
    void buildReadsBack();
    void buildFromPcmSound();
    void writeRefusedLeavesNoFile();

private:
    // Fresh for each test function and data row through init.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestWavFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestWavFile::cleanup()
{
    // Restores the top folder's permissions so QTemporaryDir can remove it.
    QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_dir.reset();
}

void TestWavFile::decode_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("rate");
    QTest::addColumn<QList<int>>("expected");

    const double nan = std::nan("");
    // Both float widths expect the same result: values within ±1 scale to 16 bits, values beyond
    // clip to ±32767, and NaN becomes 0.
    const QByteArray float32 = samples<float>({ 0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 2.0f, -3.0f, float(nan) });
    const QByteArray float64 = samples<double>({ 0.0, 0.5, -0.5, 1.0, -1.0, 2.0, -3.0, nan });
    const QList<int> floatPcm { 0, 16384, -16384, 32767, -32767, 32767, -32767, 0 };
    // Three-byte little-endian samples; conversion keeps the top two bytes, so 0x800000 gives
    // -32768 and 0x010000 gives 1.
    const QByteArray int24 = QByteArray::fromHex("000080 ffff7f 000100 ffffff");
    const QList<int> int24Pcm { -32768, 32767, 1, -1 };
    const QByteArray stereo16 = pcm16({ 1, -1, 32767, -32768 });

    // Eight-bit PCM is unsigned: a byte b becomes (b - 128) * 256, so 0x00 gives -32768, 0x80
    // gives 0 and 0xff gives 32512.
    QTest::newRow("PCM 8-bit unsigned") << riff(fmt(1, 1, 8000, 8) + data(QByteArray::fromHex("0080ff81")))
                                        << 1 << 8000 << QList<int> { -32768, 0, 32512, 256 };
    QTest::newRow("PCM 16-bit stereo")
        << riff(fmt(1, 2, 44100, 16) + data(stereo16)) << 2 << 44100 << QList<int> { 1, -1, 32767, -32768 };
    QTest::newRow("PCM 24-bit") << riff(fmt(1, 1, 48000, 24) + data(int24)) << 1 << 48000 << int24Pcm;
    // Thirty-two-bit samples also keep only their top 16 bits, so 0x00010000 gives 1.
    QTest::newRow("PCM 32-bit") << riff(
        fmt(1, 1, 48000, 32) + data(QByteArray::fromHex("00000080ffffff7f00000100")))
                                << 1 << 48000 << QList<int> { -32768, 32767, 1 };
    QTest::newRow("float 32-bit, clipped")
        << riff(fmt(3, 1, 22050, 32) + data(float32)) << 1 << 22050 << floatPcm;
    QTest::newRow("float 64-bit, clipped")
        << riff(fmt(3, 1, 22050, 64) + data(float64)) << 1 << 22050 << floatPcm;
    // Valid bits of 20 do not change the result; the 24-bit container converts as in the plain
    // row.
    QTest::newRow("extensible PCM 24-bit")
        << riff(fmtExtensible(1, 1, 48000, 24, 20) + data(int24)) << 1 << 48000 << int24Pcm;
    QTest::newRow("extensible float stereo")
        << riff(fmtExtensible(3, 2, 96000, 32, 32) + data(samples<float>({ 0.5f, -0.5f }))) << 2 << 96000
        << QList<int> { 16384, -16384 };
    // 1000 Hz and 384000 Hz are the accepted limits; the refused rows try 999 and 384001.
    QTest::newRow("lowest rate") << riff(fmt(1, 1, 1000, 16) + data(pcm16({ 5 }))) << 1 << 1000
                                 << QList<int> { 5 };
    QTest::newRow("highest rate") << riff(fmt(1, 1, 384000, 16) + data(pcm16({ 5 }))) << 1 << 384000
                                  << QList<int> { 5 };

    // Damaged or unusual layouts that still hold whole frames.
    const QByteArray fmt16 = fmt(1, 2, 22050, 16);
    // Chunks may come in any order; fmt is found after data.
    QTest::newRow("data before fmt") << riff(data(stereo16) + fmt16) << 2 << 22050
                                     << QList<int> { 1, -1, 32767, -32768 };
    QTest::newRow("odd chunk with its pad byte") << riff(chunk("LIST", "abc") + fmt16 + data(stereo16)) << 2
                                                 << 22050 << QList<int> { 1, -1, 32767, -32768 };
    // Even when a writer drops the pad byte after an odd chunk, the fmt and data chunks after it
    // must still be found.
    QTest::newRow("odd chunk without its pad byte")
        << riff(chunk("LIST", "abc", -1, false) + fmt16 + data(stereo16)) << 2 << 22050
        << QList<int> { 1, -1, 32767, -32768 };
    // Data declares 1000 bytes but holds 10. What exists is kept, and at 4 bytes per stereo frame
    // that is 2 whole frames, {1, 2, 3, 4}, with 2 bytes dropped.
    QTest::newRow("data claims more than the file holds")
        << riff(fmt16 + data(pcm16({ 1, 2, 3, 4, 5 }), 1000)) << 2 << 22050 << QList<int> { 1, 2, 3, 4 };
    // An all-ones data size reads to the end of the file.
    QTest::newRow("streamed data size")
        << riff(fmt16 + data(stereo16, 0xFFFFFFFF)) << 2 << 22050 << QList<int> { 1, -1, 32767, -32768 };
    // Five bytes of mono 16-bit hold two whole frames, and the odd trailing byte is dropped.
    QTest::newRow("half frame at the end cut")
        << riff(fmt(1, 1, 8000, 16) + data(pcm16({ 7, 8 }) + "\x01")) << 1 << 8000 << QList<int> { 7, 8 };
    // The RIFF size is not trusted either way: too small or far too large, the chunks present are
    // still read.
    QTest::newRow("RIFF size too small")
        << riff(fmt16 + data(stereo16), 4) << 2 << 22050 << QList<int> { 1, -1, 32767, -32768 };
    QTest::newRow("RIFF size too large")
        << riff(fmt16 + data(stereo16), 0xFFFFFFF0) << 2 << 22050 << QList<int> { 1, -1, 32767, -32768 };
    QByteArray lyingAlign = fmt16;
    // Offsets count the 8-byte chunk header: block align sits 12 bytes into the body and byte rate
    // 8. The expected samples match the honest file, so neither field may steer the conversion.
    qToLittleEndian<quint16>(1, lyingAlign.data() + 8 + 12); // block align 1 instead of 4
    qToLittleEndian<quint32>(7, lyingAlign.data() + 8 + 8); // bytes per second
    QTest::newRow("lying block align and byte rate")
        << riff(lyingAlign + data(stereo16)) << 2 << 22050 << QList<int> { 1, -1, 32767, -32768 };
    // A fmt body two bytes longer than needed is accepted; sliced(8) strips the old header so
    // chunk writes a new size.
    QTest::newRow("longer fmt chunk")
        << riff(chunk("fmt ", fmt16.sliced(8) + le<quint16>(0)) + data(stereo16)) << 2 << 22050
        << QList<int> { 1, -1, 32767, -32768 };
}

void TestWavFile::decode()
{
    QFETCH(QByteArray, file);
    QFETCH(int, channels);
    QFETCH(int, rate);
    QFETCH(QList<int>, expected);

    QString error;
    const auto wav = WavFile::parse(file, &error);
    QVERIFY2(wav, qPrintable(error));
    QCOMPARE(wav->format.channels, channels);
    QCOMPARE(wav->format.sampleRate, rate);
    const PcmSound sound = WavFile::toPcm16(*wav);
    QCOMPARE(sound.channels, channels);
    QCOMPARE(sound.sampleRate, rate);
    // Hex with spaces makes a mismatch readable in the failure output.
    QCOMPARE(sound.samples.toHex(' '), pcm16(expected).toHex(' '));
}

void TestWavFile::refuse_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("reason");

    const QString notWav = u"不是WAV声音文件"_qs;
    const QString noFormat = u"缺少声音格式信息"_qs;
    const QString incomplete = u"声音格式信息不完整"_qs;
    const QString unsupported = u"不支持的声音格式"_qs;
    const QString noData = u"没有声音数据"_qs;
    const QByteArray someData = data(pcm16({ 1, 2, 3, 4 }));

    QTest::newRow("empty") << QByteArray() << notWav;
    QTest::newRow("random bytes") << randomBytes(4096, 7) << notWav;
    QTest::newRow("RIFF but not WAVE") << QByteArray("RIFF\x04\0\0\0AVI ", 12) << notWav;
    // Just the 12-byte header with no chunks.
    QTest::newRow("header only") << riff({}) << noFormat;
    QTest::newRow("random chunks") << riff(randomBytes(4096, 8)) << noFormat;
    QTest::newRow("no fmt") << riff(someData) << noFormat;
    QTest::newRow("no data") << riff(fmt(1, 1, 8000, 16)) << noData;
    QTest::newRow("empty data") << riff(fmt(1, 1, 8000, 16) + data({})) << noData;
    // Stereo 24-bit frames are 6 bytes, so 5 bytes hold no frame and count as no data.
    QTest::newRow("less than one frame") << riff(fmt(1, 2, 8000, 24) + data("\1\2\3\4\5")) << noData;
    // The LIST chunk claims almost 4 GiB, so skipping it jumps past the end and the data chunk
    // after it is never reached.
    QTest::newRow("huge chunk hides the data")
        << riff(fmt(1, 1, 8000, 16) + chunk("LIST", "ab", 0xFFFFFFF0) + someData) << noData;
    QTest::newRow("fmt too short") << riff(chunk("fmt ", QByteArray(14, '\1')) + someData) << incomplete;
    // Keeps the 12 header bytes, the 8-byte fmt header and only 10 of its 16 body bytes.
    QTest::newRow("fmt cut by the end of file") << riff(fmt(1, 1, 8000, 16)).first(12 + 8 + 10) << incomplete;
    // Keeps 18 of the 40 body bytes while the header still declares 40, so the data chunk follows
    // straight after.
    QTest::newRow("extensible fmt too short")
        << riff(fmtExtensible(1, 1, 8000, 16, 16).first(8 + 18) + someData) << incomplete;
    QTest::newRow("zero channels") << riff(fmt(1, 0, 8000, 16) + someData) << u"不支持的声道数"_qs;
    QTest::newRow("three channels") << riff(fmt(1, 3, 8000, 16) + someData) << u"不支持的声道数"_qs;
    QTest::newRow("rate 0") << riff(fmt(1, 1, 0, 16) + someData) << u"不支持的采样率"_qs;
    QTest::newRow("rate 999") << riff(fmt(1, 1, 999, 16) + someData) << u"不支持的采样率"_qs;
    QTest::newRow("rate 384001") << riff(fmt(1, 1, 384001, 16) + someData) << u"不支持的采样率"_qs;
    QTest::newRow("absurd rate") << riff(fmt(1, 1, 0xFFFFFFFF, 16) + someData) << u"不支持的采样率"_qs;
    // PCM with 12 or 0 bits is refused, and so are float at 16 bits, ADPCM and A-law.
    QTest::newRow("12-bit PCM") << riff(fmt(1, 1, 8000, 12) + someData) << unsupported;
    QTest::newRow("zero bits") << riff(fmt(1, 1, 8000, 0) + someData) << unsupported;
    QTest::newRow("16-bit float") << riff(fmt(3, 1, 8000, 16) + someData) << unsupported;
    QTest::newRow("ADPCM") << riff(fmt(2, 1, 8000, 4) + someData) << unsupported;
    QTest::newRow("A-law") << riff(fmt(6, 1, 8000, 8) + someData) << unsupported;
    // Tag 1 in the GUID is not enough: a tail other than the default makes the format unsupported.
    QTest::newRow("extensible with a foreign GUID")
        << riff(fmtExtensible(1, 1, 8000, 16, 16, QByteArray(12, '\x55')) + someData) << unsupported;
    QTest::newRow("extensible naming A-law")
        << riff(fmtExtensible(6, 1, 8000, 8, 8) + someData) << unsupported;
}

void TestWavFile::refuse()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, reason);

    QString error;
    QVERIFY(!WavFile::parse(file, &error));
    QCOMPARE(error, reason);
}

void TestWavFile::readRefuses_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");

    QTest::newRow("folder named x.wav") << u"x.wav"_qs << u"这是一个文件夹，不是声音文件"_qs;
    QTest::newRow("missing") << u"missing.wav"_qs << u"无法打开声音文件"_qs;
    QTest::newRow("empty file") << u"empty.wav"_qs << u"不是WAV声音文件"_qs;
    QTest::newRow("larger than 256 MB") << u"huge.wav"_qs << u"声音文件太大"_qs;
    QTest::newRow("truncated") << u"truncated.wav"_qs << u"声音格式信息不完整"_qs;
}

void TestWavFile::readRefuses()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);

    // Each row builds all fixtures and checks only the one it names.
    const QDir dir(m_dir->path());
    QVERIFY(dir.mkdir(u"x.wav"_qs));
    putFile(dir.filePath(u"empty.wav"_qs), {});
    // At 30 bytes a built file keeps the RIFF header and fmt chunk header but only 10 of the 16
    // fmt body bytes, given the layout buildReadsBack checks.
    putFile(dir.filePath(u"truncated.wav"_qs), WavFile::build(WavFormat {}, pcm16({ 1, 2 })).first(30));
    QFile huge(dir.filePath(u"huge.wav"_qs));
    QVERIFY(huge.open(QIODevice::WriteOnly));
    // A valid header comes first, so only the size makes this file refused; growing it to 256 MiB
    // plus one byte leaves the rest sparse.
    QVERIFY(huge.write(WavFile::build(WavFormat {}, pcm16({ 1, 2 }))) > 0);
    QVERIFY(huge.resize(256 * 1024 * 1024 + 1)); // sparse
    huge.close();

    QString error;
    // read and readPcm must refuse with the same text; clearing the error between them stops the
    // second check from passing on the first call's message.
    QVERIFY(!WavFile::read(dir.filePath(name), &error));
    QCOMPARE(error, reason);
    error.clear();
    QVERIFY(!WavFile::readPcm(dir.filePath(name), &error));
    QCOMPARE(error, reason);
}

// Duration is truncated to whole ms. 44100 bytes of 16-bit mono at 22050 Hz are 22050 frames, 1000
// ms; 3000 bytes of 24-bit stereo at 1000 Hz are 500 frames, 500 ms; 3 bytes at 8000 Hz give 0.
void TestWavFile::buildReadsBack_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("bits");
    QTest::addColumn<QByteArray>("samples");
    QTest::addColumn<qint64>("durationMs");

    QTest::newRow("one second, 16-bit mono")
        << 1 << 1 << 22050 << 16 << QByteArray(44100, '\x11') << qint64(1000);
    QTest::newRow("odd size gets a pad byte")
        << 1 << 1 << 8000 << 8 << QByteArray("\x01\x02\x03") << qint64(0);
    QTest::newRow("float stereo") << 3 << 2 << 48000 << 32 << samples<float>({ 0.25f, -0.25f }) << qint64(0);
    QTest::newRow("24-bit, half a second") << 1 << 2 << 1000 << 24 << QByteArray(3000, '\x7f') << qint64(500);
}

void TestWavFile::buildReadsBack()
{
    QFETCH(int, tag);
    QFETCH(int, channels);
    QFETCH(int, rate);
    QFETCH(int, bits);
    QFETCH(QByteArray, samples);
    QFETCH(qint64, durationMs);

    const WavFormat format { tag, channels, rate, bits };
    const QByteArray file = WavFile::build(format, samples);
    // A built file is a 44-byte header, the samples, and a pad byte when their count is odd: 3
    // sample bytes give 48.
    QCOMPARE(file.size(), 44 + samples.size() + samples.size() % 2);
    // The RIFF size is the whole file minus its 8-byte RIFF header.
    QCOMPARE(qFromLittleEndian<quint32>(file.constData() + 4), quint32(file.size() - 8));
    QCOMPARE(file.first(4), QByteArray("RIFF"));
    // The data chunk starts at 36: 12 bytes of RIFF header plus a 24-byte fmt chunk.
    QCOMPARE(file.sliced(36, 4), QByteArray("data"));

    const QString path = m_dir->filePath(u"out.wav"_qs);
    // Reading back must give the same format and the exact sample bytes, without the pad byte.
    WavFile::write(path, format, samples);
    const auto wav = WavFile::read(path);
    QVERIFY(wav);
    QCOMPARE(wav->format, format);
    QCOMPARE(wav->data, samples);
    QCOMPARE(wav->durationMs(), durationMs);
}

void TestWavFile::buildFromPcmSound()
{
    // Four stereo samples are two frames; build must choose tag 1 and 16 bits along with the
    // sound's rate and channels.
    PcmSound sound;
    sound.sampleRate = 16000;
    sound.channels = 2;
    sound.samples = pcm16({ 1, -2, 3, -4 });
    const auto wav = WavFile::parse(WavFile::build(sound));
    QVERIFY(wav);
    QCOMPARE(wav->format, (WavFormat { 1, 2, 16000, 16 }));
    const PcmSound back = WavFile::toPcm16(*wav);
    QCOMPARE(back.samples, sound.samples);
    QCOMPARE(back.frameCount(), 2);
}

void TestWavFile::writeRefusedLeavesNoFile()
{
    const QString path = m_dir->filePath(u"locked/out.wav"_qs);
    QVERIFY(QDir(m_dir->path()).mkdir(u"locked"_qs));
    // The folder allows listing and search but no new entries, so creating out.wav must fail.
    QVERIFY(QFile::setPermissions(m_dir->filePath(u"locked"_qs), QFile::ReadOwner | QFile::ExeOwner));
    try {
        WavFile::write(path, WavFormat {}, pcm16({ 1, 2, 3 }));
        QFAIL("the write was not refused");
    } catch (const ProgramError& error) {
        QCOMPARE(error.message(), u"Unable to write to "_qs + path);
    }
    // Nothing may be left at the target path.
    QVERIFY(!QFileInfo::exists(path));
}

// Runs without a GUI application object.
QTEST_GUILESS_MAIN(TestWavFile)
#include "tst_wavfile.moc"
