// Writes the seed corpora of the fuzzers: a few valid files of each kind, in every encoding and layout the
// parsers accept. Usage: fuzz_make_corpus <fuzz/corpus>

#include "platform/TextFile.h"
#include "platform/WavFile.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The corpus folder from the command line; main sets it before any seed function runs, and put()
// resolves every target under it.
QDir g_root;

void put(const QString& target, const QString& name, const QByteArray& bytes)
{
    // Creates the fuzzer's subfolder on each call, so the seed functions need no order; an
    // existing file of the same name is truncated and replaced.
    g_root.mkpath(target);
    QFile file(g_root.filePath(target + u'/' + name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        std::exit(1);
    }
}

// Seed text is written in the source as UTF-8 and re-encoded, so one literal gives the same
// content in each encoding.
QByteArray text(const char* utf8, TextEncoding encoding)
{
    return TextFile::encode(QString::fromUtf8(utf8), encoding);
}

void textSeeds()
{
    const char* rules = "考试须知\r\n一、考生须提前十五分钟进入考场。\r\n二、开考十五分钟后不得入场。\r\n";
    put(u"textfile"_qs, u"rules-gbk.txt"_qs, text(rules, TextEncoding::Gbk));
    put(u"textfile"_qs, u"rules-utf8.txt"_qs, text(rules, TextEncoding::Utf8));
    // Lone CR breaks, and in the UTF-16BE seed below LF breaks with none after the last line, so
    // each break style appears in some encoding.
    put(u"textfile"_qs, u"rules-utf8-bom.txt"_qs, text("考试须知\r一、按时入场\r", TextEncoding::Utf8Bom));
    put(u"textfile"_qs, u"rules-utf16le.txt"_qs, text(rules, TextEncoding::Utf16LE));
    put(u"textfile"_qs, u"rules-utf16be.txt"_qs, text("考试须知\n一、按时入场", TextEncoding::Utf16BE));
    put(u"textfile"_qs, u"subject-gbk.txt"_qs, text("语文\r\n数学\r\n英语\r\n物理\r\n", TextEncoding::Gbk));
    // Raw ASCII bytes, not passed through encode: CR LF, a lone CR, a lone LF, an empty line and
    // no break after the last line.
    put(u"textfile"_qs, u"ascii-mixed-breaks.txt"_qs, "one\r\ntwo\rthree\n\nfour");
}

void iniSeeds()
{
    const char* settings = "[info]\r\nnsound=2\r\nschoolname=雁汀县第二中学\r\nexammode=1\r\n\r\n"
                           "[info1]\r\nn1=1\r\nk1=8\r\nstr01=请监考老师领取试卷\r\n";
    put(u"inifile"_qs, u"auto-gbk.ini"_qs, text(settings, TextEncoding::Gbk));
    put(u"inifile"_qs, u"auto-utf8.ini"_qs, text(settings, TextEncoding::Utf8));
    // Covers a comment line, spaces around section names, keys and values, single and double
    // quotes, a hexadecimal value, a negative number, and two sections whose names differ only in
    // case.
    put(u"inifile"_qs, u"layout-utf8-bom.ini"_qs,
        text("; comment\n  [ Info ]  \n  NSound = ' 3 ' \nk=\"quoted\"\nhour=0x1F\n[a]\nk=-5\n[A]\nk=9\n",
            TextEncoding::Utf8Bom));
    put(u"inifile"_qs, u"exam-utf16le.ini"_qs,
        text("[exam1]\r\nexamname=语文\r\nhour=8\r\nminute=0\r\nduration=150\r\n", TextEncoding::Utf16LE));
    // CR-only line ends with no break after the last line, in UTF-16 big-endian.
    put(u"inifile"_qs, u"cr-utf16be.ini"_qs, text("[a]\rk=v\r[info]\rnsound=1", TextEncoding::Utf16BE));
}

void timetableSeeds()
{
    // Only slots 1 and 3 have a section.
    const char* slots13 = "[exam1]\r\nexamname=语文\r\nhour=8\r\nminute=0\r\nduration=150\r\n"
                          "[exam3]\r\nexamname=英语\r\nhour=15\r\nminute=0\r\nduration=120\r\n";
    put(u"timetablefile"_qs, u"slots-1-3-gbk.ini"_qs, text(slots13, TextEncoding::Gbk));
    QByteArray six;
    // Slot k gets hour 7+k, minute 5k and duration 60+10k: slot 1 is 8, 5, 70 and slot 6 is 13,
    // 30, 120. Lines end in LF only.
    for (int k = 1; k <= 6; ++k)
        six += QStringLiteral("[exam%1]\nexamname=科目%1\nhour=%2\nminute=%3\nduration=%4\n")
                   .arg(k)
                   .arg(7 + k)
                   .arg(k * 5)
                   .arg(60 + k * 10)
                   .toUtf8();
    put(u"timetablefile"_qs, u"six-slots-utf8.ini"_qs, six);
    put(u"timetablefile"_qs, u"six-slots-utf16le.ini"_qs,
        TextFile::encode(QString::fromUtf8(six), TextEncoding::Utf16LE));
    // An upper-case section name, an empty subject, quoted and hexadecimal values with spaces
    // around the key, a non-numeric duration and a section holding only a subject.
    put(u"timetablefile"_qs, u"odd-values.ini"_qs,
        text("; exported\r\n[EXAM2]\r\nexamname=\r\n[exam4]\r\n hour = '0x09' "
             "\r\nminute=\"05\"\r\nduration=abc\r\n"
             "[exam5]\r\nexamname=数学\r\n",
            TextEncoding::Gbk));
}

// Returns frames × channels little-endian samples of a sine at 0.8 of full scale, each
// bytesPerSample wide; the sample index runs across interleaved channels.
QByteArray tone(int frames, int channels, int bytesPerSample, bool floating)
{
    QByteArray data(qsizetype(frames) * channels * bytesPerSample, Qt::Uninitialized);
    char* out = data.data();
    for (int i = 0; i < frames * channels; ++i, out += bytesPerSample) {
        // 8-bit samples are unsigned around 128: v = 0.8 gives 128 + 101 = 229.
        const double v = 0.8 * std::sin(i * 0.3);
        if (floating && bytesPerSample == 4)
            qToLittleEndian<float>(float(v), out);
        else if (floating)
            qToLittleEndian<double>(v, out);
        else if (bytesPerSample == 1)
            *out = char(128 + int(v * 127));
        else {
            // The top bytes of a 32-bit little-endian sample.
            char full[4];
            qToLittleEndian<qint32>(qint32(v * 2147483647.0), full);
            // For 24 bits this copies from full+1, the three most significant bytes; for 16 bits
            // from full+2; for 32 bits all four.
            std::memcpy(out, full + 4 - bytesPerSample, bytesPerSample);
        }
    }
    return data;
}

// No pad byte is added after an odd-sized body, which the LIST seed below relies on.
QByteArray chunk(const char* id, const QByteArray& body)
{
    QByteArray out(id, 4);
    char size[4];
    qToLittleEndian<quint32>(quint32(body.size()), size);
    return out + QByteArray(size, 4) + body;
}

QByteArray riff(const QByteArray& chunks)
{
    char size[4];
    // The RIFF size counts the 4-byte "WAVE" id plus all chunks: 100 bytes of chunks give 104.
    qToLittleEndian<quint32>(quint32(chunks.size() + 4), size);
    return "RIFF" + QByteArray(size, 4) + "WAVE" + chunks;
}

void wavSeeds()
{
    struct Kind
    {
        const char* name;
        int tag, channels, rate, bits;
    };
    const Kind kinds[] = { { "pcm8-mono.wav", 1, 1, 8000, 8 }, { "pcm16-stereo.wav", 1, 2, 22050, 16 },
        { "pcm24-mono.wav", 1, 1, 44100, 24 }, { "pcm32-stereo.wav", 1, 2, 48000, 32 },
        { "float32-mono.wav", 3, 1, 16000, 32 }, { "float64-stereo.wav", 3, 2, 11025, 64 } };
    for (const Kind& kind : kinds) {
        const WavFormat format { kind.tag, kind.channels, kind.rate, kind.bits };
        // 40 frames per file; bytes per sample is bits / 8, and tag 3 selects floating-point
        // samples.
        put(u"wavfile"_qs, QString::fromLatin1(kind.name),
            WavFile::build(format, tone(40, kind.channels, kind.bits / 8, kind.tag == 3)));
    }

    // WAVE_FORMAT_EXTENSIBLE with a PCM subformat, a LIST chunk of odd size without its pad byte, data first.
    const WavFormat pcm16 { 1, 1, 22050, 16 };
    // Offset 20 skips the 12-byte RIFF header and the 8-byte fmt chunk header of the built file,
    // leaving its 16-byte format body.
    QByteArray format = WavFile::build(pcm16, {}).mid(20, 16);
    QByteArray extensible = format;
    // Overwrites the first two bytes, the format tag, with the extensible tag; channels, rate and
    // sizes stay those of pcm16.
    qToLittleEndian<quint16>(0xFFFE, extensible.data());
    extensible += QByteArray::fromHex("1600"
                                      "1000"
                                      "04000000"
                                      "01000000"
                                      "000010008000"
                                      "00aa00389b71");
    const QByteArray samples = tone(30, 1, 2, false);
    put(u"wavfile"_qs, u"extensible.wav"_qs, riff(chunk("fmt ", extensible) + chunk("data", samples)));
    // The LIST body is 15 bytes, an odd size, and chunk() writes no pad, so the data chunk header
    // follows at an odd offset.
    put(u"wavfile"_qs, u"list-unpadded.wav"_qs,
        riff(chunk("fmt ", format) + chunk("LIST", QByteArray("INFOISFT\x03\0\0\0lz\0", 15))
            + chunk("data", samples)));
    // The data chunk comes before fmt, so a parser must look chunks up rather than expect fmt
    // first.
    put(u"wavfile"_qs, u"data-first.wav"_qs, riff(chunk("data", samples) + chunk("fmt ", format)));
}

} // namespace

int main(int argc, char** argv)
{
    // Anything other than exactly one argument prints the usage and returns 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    g_root = QDir(QString::fromLocal8Bit(argv[1]));
    textSeeds();
    iniSeeds();
    timetableSeeds();
    wavSeeds();
    return 0;
}
