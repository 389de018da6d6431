#pragma once

#include <QString>

// One INI ("profile") file in the Windows format: "[Section]" lines and
// "Key=Value" lines. Names match without regard to case, a read returns at
// most 2047 characters, integers accept decimal, "0x" and "$" hex, booleans
// are integers. Every write goes to disk at once and replaces the file
// atomically; a refused write throws SettingsError
// ("In <path> kann nicht geschrieben werden"). Nothing is cached: each call
// reads the file afresh, so a value written elsewhere is seen at once.
class ProfileFile
{
public:
    // `ownerOnly`: the file may hold a password, so every write leaves it
    // readable by its owner alone, whatever the folder allows.
    explicit ProfileFile(QString path, bool ownerOnly = false);

    const QString& path() const { return m_path; }

    QString readString(const QString& section, const QString& key,
                       const QString& defaultValue = QString()) const;
    int readInteger(const QString& section, const QString& key, int defaultValue = 0) const;
    bool readBool(const QString& section, const QString& key, bool defaultValue = false) const;

    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);
    void writeBool(const QString& section, const QString& key, bool value);

    static constexpr int MaxValueLength = 2047;

private:
    QString m_path;
    bool m_ownerOnly = false;
};
