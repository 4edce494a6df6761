#pragma once

#include "platform/TextFile.h"

#include <QString>
#include <QStringList>
#include <optional>

// The exam rules as the reader edits them: the text file "考试须知.txt" of the program's folder, or any file
// the user imports or saves. The editor's text separates lines with '\n'; the file with CR LF (CR LF, a lone
// CR and a lone LF all end a line on reading). A save writes in the encoding of the last file read, GBK
// before any.
class InstructionsFile
{
public:
    static QString fileName();
    static QString defaultPath(const QString& programDir);
    // The built-in rules, shown while "考试须知.txt" is missing. Sentences run on across lines.
    static QStringList defaultLines();
    static QString defaultText();

    // Larger files are refused: the rules are a page of text to be read aloud, and a megabyte is hours of
    // speech.
    static constexpr qint64 maxBytes = 1024 * 1024;

    struct ReadResult
    {
        std::optional<QString> text; // the editor's text, when the file could be read
        QString error; // otherwise why not, naming the file
    };
    // Reads a file for the editor. On success the file's encoding becomes the one that write() uses.
    ReadResult read(const QString& path);
    // Writes the editor's text with CR LF between lines and nothing after the last. Text that GBK cannot hold
    // (emoji, Korean ...) is written as UTF-8 with a byte-order mark instead of losing those characters.
    // Throws ProgramError("Unable to write to <path>").
    void write(const QString& path, const QString& editorText) const;
    TextEncoding encoding() const { return m_encoding; }

    // What Play speaks: the lines run on, with nothing between them.
    static QString readingText(const QString& editorText);

private:
    TextEncoding encodingFor(const QString& text) const;

    TextEncoding m_encoding = TextEncoding::Gbk;
};
