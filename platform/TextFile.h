#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

class QFile;

// The encodings a text file can be found in. Without a byte-order mark, valid UTF-8 beyond plain ASCII is
// read as UTF-8 and anything else as GBK (code page 936); a file is written back in the encoding it was read
// in, a new file in GBK.
enum class TextEncoding { Gbk, Utf8, Utf8Bom, Utf16LE, Utf16BE };

struct DecodedText
{
    QString text;
    TextEncoding encoding = TextEncoding::Gbk;
};

namespace TextFile {

DecodedText decode(const QByteArray& bytes);
// Encodes with the encoding's byte-order mark where it has one.
QByteArray encode(const QString& text, TextEncoding encoding);

// The pieces of decode() and encode(), for callers that work on a file's bytes piece by piece: the encoding
// and byte-order mark the bytes start with, and conversion of bytes that carry no mark.
TextEncoding detectEncoding(const QByteArray& bytes);
QByteArray byteOrderMark(TextEncoding encoding);
QString decodeAs(QByteArrayView bytes, TextEncoding encoding);
QByteArray encodeAs(const QString& text, TextEncoding encoding);

// Files larger than this are refused by read(): no text file of the program comes near it.
inline constexpr qint64 MaxReadSize = 64 * 1024 * 1024;

// The rest of an open file, or std::nullopt when that is more than `limit` bytes (also when the file grew
// past the limit after its size was checked). Allocates only what the file holds, not the limit.
std::optional<QByteArray> readAtMost(QFile& file, qint64 limit);
// Reads and decodes a whole file; std::nullopt when it cannot be opened (the reason goes to *error).
std::optional<DecodedText> read(const QString& path, QString* error = nullptr);
// Encodes and writes through a temporary file and a rename; throws ProgramError("Unable to write to <path>").
void write(const QString& path, const QString& text, TextEncoding encoding);
// Writes raw bytes atomically; throws ProgramError("Unable to write to <path>").
void writeBytes(const QString& path, const QByteArray& bytes);

// Lines ended by CR LF, a lone CR or a lone LF; a break after the last line gives no extra entry.
QStringList splitLines(const QString& text);

} // namespace TextFile
