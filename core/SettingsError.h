#pragma once

#include <QString>
#include <stdexcept>

// An error that leaves a settings reader or writer and reaches the caller,
// whose handler shows `message()` in the application's error box.
class SettingsError : public std::runtime_error
{
public:
    explicit SettingsError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// A settings file that could not be written; the old file is unchanged.
class SettingsWriteError : public SettingsError
{
public:
    using SettingsError::SettingsError;
};
