#pragma once

#include <QByteArray>
#include <QString>

// One INI ("profile") file in the Windows format: "[Section]" lines and
// "Key=Value" lines. Names match without regard to case, a read returns at
// most 2047 characters, integers accept decimal, "0x" and "$" hex, booleans
// are integers. Every write goes to disk at once and replaces the file
// atomically; a refused write throws SettingsError
// ("In <path> kann nicht geschrieben werden"). Nothing is cached: each call
// reads the file afresh, so a value written elsewhere is seen at once; only
// a snapshot reads the file once and answers every read from that.
class ProfileFile
{
public:
    // `ownerOnly`: the file may hold a password, so every write leaves it
    // readable by its owner alone, whatever the folder allows.
    explicit ProfileFile(QString path, bool ownerOnly = false);
    // The file as it is now, for several reads at one moment.
    static ProfileFile snapshot(QString path);

    const QString& path() const { return m_path; }
    // Whether a write could succeed: the file, if there, and its folder are
    // writable for this user.
    bool isWritable() const;

    QString readString(const QString& section, const QString& key,
                       const QString& defaultValue = QString()) const;
    int readInteger(const QString& section, const QString& key, int defaultValue = 0) const;
    bool readBool(const QString& section, const QString& key, bool defaultValue = false) const;

    // An integer as the files hold it: decimal with an optional sign, or
    // hexadecimal after "0x", "0X" or "$" (up to 32 bits, taken as the bit
    // pattern of an int). A sign before a hexadecimal prefix is no integer.
    static bool parseInteger(const QString& text, int* value);

    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);
    void writeBool(const QString& section, const QString& key, bool value);

    static constexpr int MaxValueLength = 2047;

private:
    QByteArray content(bool* ok) const;

    QString m_path;
    bool m_ownerOnly = false;
    bool m_snapshot = false;
    bool m_snapshotRead = false;
    QByteArray m_snapshotContent;
};
