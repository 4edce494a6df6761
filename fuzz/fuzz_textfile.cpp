// Text files: encoding detection and decoding, encoding back, and splitting into lines.

#include "fuzz/FuzzSupport.h"

#include "platform/TextFile.h"

#include <QStringDecoder>

#include <algorithm>

namespace {

constexpr TextEncoding AllEncodings[] = { TextEncoding::Gbk, TextEncoding::Utf8, TextEncoding::Utf8Bom,
    TextEncoding::Utf16LE, TextEncoding::Utf16BE };

int unitSize(TextEncoding encoding)
{
    return encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE ? 2 : 1;
}

bool isAscii(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// CR LF, CR and LF as one break, a break at the end giving no empty line: the lines as splitLines() gives
// them.
QString joinedLines(const QString& text)
{
    QString normalized = text;
    normalized.replace(u"\r\n"_qs, u"\n"_qs).replace(u'\r', u'\n');
    if (normalized.endsWith(u'\n'))
        normalized.chop(1);
    return normalized;
}

void checkSplitLines(const QString& text)
{
    const QStringList lines = TextFile::splitLines(text);
    for (const QString& line : lines)
        LZ_FUZZ_CHECK(!line.contains(u'\r') && !line.contains(u'\n'));
    LZ_FUZZ_CHECK(lines.join(u'\n') == joinedLines(text));
    LZ_FUZZ_CHECK(lines.isEmpty() == text.isEmpty());
}

// The INI writer finds lines in the raw bytes and relies on byte line N decoding to text line N: CR and LF
// must decode to themselves in every encoding, even next to malformed bytes.
void checkByteLines(const QByteArray& bytes, const DecodedText& decoded)
{
    const QByteArrayView body
        = QByteArrayView(bytes).sliced(TextFile::byteOrderMark(decoded.encoding).size());
    const int unit = unitSize(decoded.encoding);
    const auto unitAt = [&](qsizetype i) {
        if (unit == 1)
            return char16_t(static_cast<unsigned char>(body[i]));
        const auto lo = static_cast<unsigned char>(body[i * 2 + (decoded.encoding == TextEncoding::Utf16BE)]);
        const auto hi = static_cast<unsigned char>(body[i * 2 + (decoded.encoding == TextEncoding::Utf16LE)]);
        return char16_t(lo | hi << 8);
    };
    const qsizetype units = body.size() / unit;
    QStringList byteLines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < units; ++i) {
        const char16_t c = unitAt(i);
        if (c != u'\r' && c != u'\n')
            continue;
        byteLines.append(TextFile::decodeAs(body.sliced(start * unit, (i - start) * unit), decoded.encoding));
        if (c == u'\r' && i + 1 < units && unitAt(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start * unit < body.size())
        byteLines.append(TextFile::decodeAs(body.sliced(start * unit), decoded.encoding));
    LZ_FUZZ_CHECK(byteLines == TextFile::splitLines(decoded.text));
}

// Qt's UTF-16 decoder turns a stray odd byte into U+FFFD without reporting an error.
bool decodesCleanly(QByteArrayView body, TextEncoding encoding)
{
    if (encoding == TextEncoding::Gbk || body.size() % unitSize(encoding))
        return false;
    const auto builtin = encoding == TextEncoding::Utf16LE ? QStringConverter::Utf16LE
        : encoding == TextEncoding::Utf16BE                ? QStringConverter::Utf16BE
                                                           : QStringConverter::Utf8;
    QStringDecoder decoder(
        builtin, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    const QString text = decoder.decode(body);
    return !decoder.hasError();
}

// A file read and written back unchanged keeps its bytes when it was read without error in a Unicode
// encoding.
void checkUnchangedFileKeepsBytes(const QByteArray& bytes, const DecodedText& decoded)
{
    const qsizetype markSize = TextFile::byteOrderMark(decoded.encoding).size();
    if (decodesCleanly(QByteArrayView(bytes).sliced(markSize), decoded.encoding))
        LZ_FUZZ_CHECK(TextFile::encode(decoded.text, decoded.encoding) == bytes);
}

// Any text written in an encoding with a byte-order mark reads back as itself, in that encoding; without a
// mark it reads back as UTF-8 when it is not plain ASCII.
void checkRoundTrips(const QString& text)
{
    if (!QStringView(text).isValidUtf16())
        return;
    for (const TextEncoding encoding : AllEncodings) {
        const DecodedText again = TextFile::decode(TextFile::encode(text, encoding));
        switch (encoding) {
        case TextEncoding::Utf8Bom:
        case TextEncoding::Utf16LE:
        case TextEncoding::Utf16BE:
            LZ_FUZZ_CHECK(again.encoding == encoding);
            LZ_FUZZ_CHECK(again.text == text);
            break;
        case TextEncoding::Utf8:
            if (!text.startsWith(QChar(0xFEFF))) {
                LZ_FUZZ_CHECK(again.text == text);
                LZ_FUZZ_CHECK(again.encoding == (isAscii(text) ? TextEncoding::Gbk : TextEncoding::Utf8));
            }
            break;
        case TextEncoding::Gbk:
            // Text that GBK can hold reads back as itself, unless its GBK bytes happen to be valid UTF-8.
            if (TextFile::decodeAs(TextFile::encodeAs(text, encoding), encoding) == text
                && again.encoding == encoding)
                LZ_FUZZ_CHECK(again.text == text);
            break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = Fuzz::bytes(data, size);
    const DecodedText decoded = TextFile::decode(bytes);
    LZ_FUZZ_CHECK(decoded.encoding == TextFile::detectEncoding(bytes));
    checkSplitLines(decoded.text);
    checkByteLines(bytes, decoded);
    checkUnchangedFileKeepsBytes(bytes, decoded);
    checkRoundTrips(decoded.text);
    return 0;
}
