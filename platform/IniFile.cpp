#include "platform/IniFile.h"

#include "platform/ProgramError.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <optional>

namespace {

constexpr qsizetype MaxTextLength = 2047;

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

QStringView trimBlanks(QStringView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

bool sameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// One line of a text: [begin, textEnd) is its text, [textEnd, end) its line break (CR LF, CR, LF or nothing).
struct LineSpan
{
    qsizetype begin = 0;
    qsizetype textEnd = 0;
    qsizetype end = 0;
    bool hasBreak() const { return end > textEnd; }
};

// Finds the line that starts at `begin` in a sequence of `size` units read through `unitAt`.
template <typename UnitAt> LineSpan lineAt(qsizetype begin, qsizetype size, UnitAt unitAt)
{
    LineSpan line { begin, begin, begin };
    while (line.textEnd < size && unitAt(line.textEnd) != u'\r' && unitAt(line.textEnd) != u'\n')
        ++line.textEnd;
    line.end = line.textEnd;
    if (line.end < size) {
        const bool cr = unitAt(line.end) == u'\r';
        ++line.end;
        if (cr && line.end < size && unitAt(line.end) == u'\n')
            ++line.end;
    }
    return line;
}

enum class LineKind { Other, Header, Key };

struct ParsedLine
{
    LineKind kind = LineKind::Other;
    QStringView name; // section name of a header, key name of a key line
    QStringView prefix; // a key line up to its value: key, '=' and the blanks after it
    QStringView value; // the rest of a key line
};

ParsedLine parseLine(QStringView line)
{
    const QStringView content = trimBlanks(line);
    if (content.startsWith(u'[')) {
        const QStringView inside = content.sliced(1);
        const qsizetype close = inside.indexOf(u']');
        return { LineKind::Header, trimBlanks(close < 0 ? inside : inside.first(close)), {}, {} };
    }
    if (content.startsWith(u';'))
        return {};
    const qsizetype equals = line.indexOf(u'=');
    const QStringView name = trimBlanks(line.first(std::max<qsizetype>(equals, 0)));
    if (name.isEmpty())
        return {};
    qsizetype valueStart = equals + 1;
    while (valueStart < line.size() && isBlank(line[valueStart]))
        ++valueStart;
    return { LineKind::Key, name, line.first(valueStart), line.sliced(valueStart) };
}

// What a file holds about one key: the lines that a read reports and a write changes.
struct KeyLocation
{
    qsizetype headerLine = -1; // first header of the section
    qsizetype lastKeyLine = -1; // last key line of that section
    qsizetype keyLine = -1; // first line of the key in that section
    QStringView keyPrefix;
    QStringView value;
};

// Only the first section of a name counts. An empty key finds no key line but still locates the section.
KeyLocation locate(QStringView text, QStringView section, QStringView key)
{
    KeyLocation found;
    const auto unitAt = [text](qsizetype i) { return text[i]; };
    qsizetype index = 0;
    for (qsizetype pos = 0; pos < text.size(); ++index) {
        const LineSpan span = lineAt(pos, text.size(), unitAt);
        pos = span.end;
        const ParsedLine line = parseLine(text.sliced(span.begin, span.textEnd - span.begin));
        if (line.kind == LineKind::Header) {
            if (found.headerLine >= 0)
                break;
            if (sameName(line.name, section))
                found.headerLine = index;
        } else if (line.kind == LineKind::Key && found.headerLine >= 0) {
            found.lastKeyLine = index;
            if (found.keyLine < 0 && sameName(line.name, key)) {
                found.keyLine = index;
                found.keyPrefix = line.prefix;
                found.value = line.value;
            }
        }
    }
    return found;
}

QString valueText(QStringView raw)
{
    QStringView value = trimBlanks(raw);
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'')
        && value.back() == value.front())
        value = value.sliced(1, value.size() - 2);
    return value.left(MaxTextLength).toString();
}

bool isDigit(QChar c, int base)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (base == 16 && ((u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F')));
}

// Whole numbers as the settings file stores them: optional sign, then decimal digits or "0x" and hexadecimal
// digits. Decimal must fit an int; hexadecimal may use all 32 bits (0xFFFFFFFF is -1).
std::optional<int> parseInteger(QStringView text)
{
    text = trimBlanks(text);
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'-' || text.front() == u'+')) {
        negative = text.front() == u'-';
        text = text.sliced(1);
    }
    const bool hex = text.startsWith(u"0x", Qt::CaseInsensitive);
    const int base = hex ? 16 : 10;
    const QStringView digits = hex ? text.sliced(2) : text;
    if (digits.isEmpty()
        || !std::all_of(digits.begin(), digits.end(), [base](QChar c) { return isDigit(c, base); }))
        return std::nullopt;
    bool ok = false;
    const qulonglong magnitude = digits.toULongLong(&ok, base);
    const qulonglong limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    if (!ok || magnitude > limit)
        return std::nullopt;
    const auto bits = static_cast<quint32>(magnitude);
    return static_cast<int>(negative ? 0u - bits : bits);
}

// The bytes of an INI file, taken as lines in their encoding. Lines are found on the decoded text; CR and LF
// decode to themselves in every supported encoding, even next to malformed bytes, so text line N is byte line
// N.
class IniBytes
{
public:
    explicit IniBytes(QByteArray bytes)
        : m_bytes(std::move(bytes))
        , m_encoding(TextFile::detectEncoding(m_bytes))
        , m_bodyStart(TextFile::byteOrderMark(m_encoding).size())
        , m_text(TextFile::decodeAs(QByteArrayView(m_bytes).sliced(m_bodyStart), m_encoding))
    {
    }

    const QString& text() const { return m_text; }

    QByteArray replacingLineText(qsizetype index, const QString& text) const
    {
        const LineSpan span = lineSpan(index);
        const auto [begin, textEnd] = byteRange(span, false);
        // A stray odd byte of UTF-16 decodes into the last line's text (as U+FFFD): it is replaced too.
        return m_bytes.first(begin) + encoded(text)
            + m_bytes.sliced(span.hasBreak() ? textEnd : m_bytes.size());
    }

    QByteArray insertingLinesAfter(qsizetype index, const QStringList& lines) const
    {
        const LineSpan span = lineSpan(index);
        if (!span.hasBreak())
            return appendingLines(lines);
        const qsizetype end = byteRange(span, true).second;
        return m_bytes.first(end) + encodedLines(lines) + m_bytes.sliced(end);
    }

    QByteArray appendingLines(const QStringList& lines) const
    {
        QByteArray out = m_bytes.isEmpty() ? TextFile::byteOrderMark(m_encoding) : m_bytes;
        // A stray odd byte of UTF-16 is completed to a unit so that the new lines stay aligned. 0xFF keeps the
        // unit out of ASCII in either byte order: a '\0' could turn "[exam" + '1' into a header of the section
        // being written, which would then hide the new key.
        if (unitSize() == 2 && (out.size() - m_bodyStart) % 2)
            out.append('\xFF');
        if (!m_text.isEmpty() && !m_text.endsWith(u'\r') && !m_text.endsWith(u'\n'))
            out += encoded(lineBreak());
        return out + encodedLines(lines);
    }

private:
    int unitSize() const
    {
        return m_encoding == TextEncoding::Utf16LE || m_encoding == TextEncoding::Utf16BE ? 2 : 1;
    }

    char16_t unitAt(qsizetype unit) const
    {
        const qsizetype at = m_bodyStart + unit * unitSize();
        const auto byte = [this](qsizetype i) { return char16_t(static_cast<unsigned char>(m_bytes[i])); };
        switch (m_encoding) {
        case TextEncoding::Utf16LE:
            return char16_t(byte(at) | byte(at + 1) << 8);
        case TextEncoding::Utf16BE:
            return char16_t(byte(at) << 8 | byte(at + 1));
        default:
            return byte(at);
        }
    }

    qsizetype unitCount() const { return (m_bytes.size() - m_bodyStart) / unitSize(); }

    LineSpan lineSpan(qsizetype index) const
    {
        const auto unit = [this](qsizetype i) { return unitAt(i); };
        LineSpan span = lineAt(0, unitCount(), unit);
        for (; index > 0; --index)
            span = lineAt(span.end, unitCount(), unit);
        return span;
    }

    std::pair<qsizetype, qsizetype> byteRange(const LineSpan& span, bool withBreak) const
    {
        const qsizetype end = withBreak ? span.end : span.textEnd;
        return { m_bodyStart + span.begin * unitSize(), m_bodyStart + end * unitSize() };
    }

    // The file's own line break (the first one in it); CR LF for a file that has none.
    QString lineBreak() const
    {
        const LineSpan first = lineAt(0, m_text.size(), [this](qsizetype i) { return m_text[i]; });
        return first.hasBreak() ? m_text.sliced(first.textEnd, first.end - first.textEnd)
                                : QStringLiteral("\r\n");
    }

    QByteArray encoded(const QString& text) const { return TextFile::encodeAs(text, m_encoding); }

    QByteArray encodedLines(const QStringList& lines) const
    {
        const QString lineBreakText = lineBreak();
        QString text;
        for (const QString& line : lines)
            text += line + lineBreakText;
        return encoded(text);
    }

    QByteArray m_bytes;
    TextEncoding m_encoding = TextEncoding::Gbk;
    qsizetype m_bodyStart = 0;
    QString m_text;
};

// The text stored for a key, or nothing when the section or the key is missing.
std::optional<QString> storedValue(const IniBytes& ini, const QString& section, const QString& key)
{
    const KeyLocation found = locate(ini.text(), section, key);
    if (found.keyLine < 0)
        return std::nullopt;
    return valueText(found.value);
}

enum class Purpose { Read, Write };

// Reading treats a file that cannot be read as empty. Writing must not replace content it could not read, so
// it refuses such a file; a missing file is simply created.
QByteArray loadBytes(const QString& path, Purpose purpose)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    QFile file(path);
    std::optional<QByteArray> bytes;
    if (!info.isDir() && info.size() <= IniFile::MaxFileSize && file.open(QIODevice::ReadOnly))
        bytes = TextFile::readAtMost(file, IniFile::MaxFileSize);
    if (!bytes && purpose == Purpose::Write)
        throw ProgramError::unableToWrite(path);
    return bytes.value_or(QByteArray());
}

} // namespace

IniDocument::IniDocument(QByteArray bytes)
    : m_bytes(std::move(bytes))
{
}

QString IniDocument::readString(const QString& section, const QString& key, const QString& defaultValue) const
{
    if (const auto value = storedValue(IniBytes(m_bytes), section, key))
        return *value;
    QStringView fallback(defaultValue);
    while (!fallback.isEmpty() && isBlank(fallback.back()))
        fallback.chop(1);
    return fallback.left(MaxTextLength).toString();
}

int IniDocument::readInteger(const QString& section, const QString& key, int defaultValue) const
{
    const auto value = storedValue(IniBytes(m_bytes), section, key);
    return value ? parseInteger(*value).value_or(defaultValue) : defaultValue;
}

bool IniDocument::sectionExists(const QString& section) const
{
    return locate(IniBytes(m_bytes).text(), section, {}).lastKeyLine >= 0;
}

void IniDocument::writeString(const QString& section, const QString& key, const QString& value)
{
    // A line break inside a value would cut the line and could forge other keys.
    QString oneLine = value;
    oneLine.replace(u'\r', u' ').replace(u'\n', u' ');
    const QString keyLine = key + u'=' + oneLine;

    const IniBytes ini(m_bytes);
    const KeyLocation found = locate(ini.text(), section, key);
    if (found.keyLine >= 0) {
        // The key keeps its spelling and the line its layout up to the value.
        m_bytes = ini.replacingLineText(found.keyLine, found.keyPrefix.toString() + oneLine);
    } else if (found.headerLine >= 0) {
        const qsizetype after = found.lastKeyLine >= 0 ? found.lastKeyLine : found.headerLine;
        m_bytes = ini.insertingLinesAfter(after, { keyLine });
    } else {
        m_bytes = ini.appendingLines({ u'[' + section + u']', keyLine });
    }
}

IniFile::IniFile(QString path)
    : m_path(std::move(path))
{
}

QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const
{
    return IniDocument(loadBytes(m_path, Purpose::Read)).readString(section, key, defaultValue);
}

int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const
{
    return IniDocument(loadBytes(m_path, Purpose::Read)).readInteger(section, key, defaultValue);
}

bool IniFile::readBool(const QString& section, const QString& key, bool defaultValue) const
{
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool IniFile::sectionExists(const QString& section) const
{
    return IniDocument(loadBytes(m_path, Purpose::Read)).sectionExists(section);
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    IniDocument document(loadBytes(m_path, Purpose::Write));
    document.writeString(section, key, value);
    TextFile::writeBytes(m_path, document.bytes());
}

void IniFile::writeInteger(const QString& section, const QString& key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString& section, const QString& key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}
