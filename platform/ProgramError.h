#pragma once

#include <QString>
#include <exception>

// A failure that ends the handler it happens in and is shown to the user with its own text,
// e.g. "Unable to write to /path/auto.ini" or "'abc' is not a valid integer value".
class ProgramError : public std::exception {
public:
    explicit ProgramError(QString message)
        : m_message(std::move(message))
        , m_utf8(m_message.toUtf8())
    {
    }
    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

    static ProgramError unableToWrite(const QString& path)
    {
        return ProgramError(QStringLiteral("Unable to write to %1").arg(path));
    }
    static ProgramError notAnInteger(const QString& text)
    {
        return ProgramError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    }

private:
    QString m_message;
    QByteArray m_utf8;
};
