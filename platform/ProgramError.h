#pragma once

#include <QString>
#include <exception>

// A failure that ends the handler it happens in and is shown to the user with its own text,
// e.g. "Unable to write to /path/auto.ini" or "'abc' is not a valid integer value".
class ProgramError : public std::exception
{
public:
    explicit ProgramError(QString message)
        : m_message(std::move(message))
        , m_utf8(m_message.toUtf8())
    {
    }
    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }
    // A file refused a write: trying again changes nothing, unlike a text the user can correct.
    bool isWriteRefusal() const noexcept { return m_writeRefusal; }

    static ProgramError unableToWrite(const QString& path)
    {
        ProgramError error(QStringLiteral("Unable to write to %1").arg(path));
        error.m_writeRefusal = true;
        return error;
    }
    static ProgramError notAnInteger(const QString& text)
    {
        return ProgramError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    }

private:
    QString m_message;
    QByteArray m_utf8;
    bool m_writeRefusal = false;
};
