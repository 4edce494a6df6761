#include "platform/TextFile.h"

#include "platform/ProgramError.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

namespace {

constexpr char GbkName[] = "GBK";

bool isAscii(const QByteArray& bytes)
{
    return std::all_of(
        bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool isValidUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

QStringConverter::Encoding builtinEncoding(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf16LE:
        return QStringConverter::Utf16LE;
    case TextEncoding::Utf16BE:
        return QStringConverter::Utf16BE;
    default:
        return QStringConverter::Utf8;
    }
}

// The mode bits themselves (WriteUser would ask whether this process may write, which root always may).
bool hasWriteBit(const QFileInfo& info)
{
    return info.permissions() & (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther);
}

// A file without any write permission is read-only for everyone, as a file with the read-only attribute is on
// Windows, even for a process that could override it (root). The same holds for the folder that receives the
// temporary file. Everything else is left to the system to refuse.
bool mayReplace(const QString& path)
{
    const QFileInfo info(path);
    const QFileInfo target(info.isSymLink() ? info.symLinkTarget() : info.absoluteFilePath());
    if (target.exists() && (target.isDir() || !hasWriteBit(target)))
        return false;
    const QFileInfo folder(target.absolutePath());
    return folder.isDir() && hasWriteBit(folder);
}

} // namespace

namespace TextFile {

TextEncoding detectEncoding(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return TextEncoding::Utf8Bom;
    if (bytes.startsWith("\xFF\xFE"))
        return TextEncoding::Utf16LE;
    if (bytes.startsWith("\xFE\xFF"))
        return TextEncoding::Utf16BE;
    // Plain ASCII reads the same either way; taking it as the ANSI code page keeps such a file in it once
    // Chinese text is written, as the Windows profile functions would.
    if (!isAscii(bytes) && isValidUtf8(bytes))
        return TextEncoding::Utf8;
    return TextEncoding::Gbk;
}

QByteArray byteOrderMark(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8Bom:
        return QByteArrayLiteral("\xEF\xBB\xBF");
    case TextEncoding::Utf16LE:
        return QByteArrayLiteral("\xFF\xFE");
    case TextEncoding::Utf16BE:
        return QByteArrayLiteral("\xFE\xFF");
    default:
        return {};
    }
}

QString decodeAs(QByteArrayView bytes, TextEncoding encoding)
{
    // A sequence cut off by the end becomes U+FFFD, as a malformed one does anywhere else; otherwise the text
    // of a last line would change once a line break is written after it. Qt drops a GBK lead byte at the end,
    // and a UTF-16 stray byte when it is the only one.
    // ConvertInitialBom: the mark has been taken off already, so a second one is text, not a mark.
    const auto flags = QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;
    switch (encoding) {
    case TextEncoding::Gbk: {
        // A line feed is never a second byte: it shows a waiting lead byte as U+FFFD.
        QStringDecoder decoder(GbkName, QStringConverter::Flag::ConvertInitialBom);
        QString text = decoder.decode(bytes);
        text += decoder.decode(QByteArrayView("\n"));
        text.chop(1);
        return text;
    }
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE: {
        QString text
            = QStringDecoder(builtinEncoding(encoding), flags).decode(bytes.first(bytes.size() & ~1));
        if (bytes.size() % 2)
            text += QChar(QChar::ReplacementCharacter);
        return text;
    }
    default:
        return QStringDecoder(builtinEncoding(encoding), flags).decode(bytes);
    }
}

QByteArray encodeAs(const QString& text, TextEncoding encoding)
{
    const auto flags = QStringConverter::Flag::Stateless;
    QStringEncoder encoder = encoding == TextEncoding::Gbk ? QStringEncoder(GbkName, flags)
                                                           : QStringEncoder(builtinEncoding(encoding), flags);
    return encoder.encode(text);
}

DecodedText decode(const QByteArray& bytes)
{
    const TextEncoding encoding = detectEncoding(bytes);
    const qsizetype markSize = byteOrderMark(encoding).size();
    return { decodeAs(QByteArrayView(bytes).sliced(markSize), encoding), encoding };
}

QByteArray encode(const QString& text, TextEncoding encoding)
{
    return byteOrderMark(encoding) + encodeAs(text, encoding);
}

std::optional<QByteArray> readAtMost(QFile& file, qint64 limit)
{
    // QIODevice::read(n) allocates n bytes before it reads: ask for what the file holds plus one byte, then
    // go on in steps only if it grew.
    QByteArray bytes = file.read(std::clamp<qint64>(file.size() - file.pos(), 0, limit) + 1);
    while (bytes.size() <= limit && !file.atEnd()) {
        const QByteArray more = file.read(std::min<qint64>(limit + 1 - bytes.size(), 64 * 1024));
        if (more.isEmpty())
            break;
        bytes += more;
    }
    if (bytes.size() > limit)
        return std::nullopt;
    return bytes;
}

std::optional<DecodedText> read(const QString& path, QString* error)
{
    const auto fail = [error](const QString& reason) -> std::optional<DecodedText> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    const QFileInfo info(path);
    if (info.isDir())
        return fail(QStringLiteral("这是一个文件夹，不是文本文件"));
    const QString tooLarge = QStringLiteral("文件太大（超过 %1 MB）").arg(MaxReadSize / (1024 * 1024));
    if (info.size() > MaxReadSize)
        return fail(tooLarge);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("无法打开文件"));
    // The size is checked again on the bytes themselves, in case the file grew after the check above.
    const auto bytes = readAtMost(file, MaxReadSize);
    if (!bytes)
        return fail(tooLarge);
    return decode(*bytes);
}

void write(const QString& path, const QString& text, TextEncoding encoding)
{
    writeBytes(path, encode(text, encoding));
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    if (!mayReplace(path))
        throw ProgramError::unableToWrite(path);
    QSaveFile file(path);
    // Unbuffered: a short write (disk full) is then seen here; buffered, commit() could report it as success.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(bytes) != bytes.size()
        || !file.commit())
        throw ProgramError::unableToWrite(path);
}

QStringList splitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.sliced(start, i - start));
        if (c == u'\r' && i + 1 < size && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < size)
        lines.append(text.sliced(start));
    return lines;
}

} // namespace TextFile
