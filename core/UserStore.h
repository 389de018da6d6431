#pragma once

#include <QString>
#include <optional>

// A per-user store of named, typed values under key paths such as
// "\Software\SIGILLA" or "\Console\_usr_lib_gnupg_gpg", kept in one file
// under the user's configuration folder (the registry of the toolbox's older
// installations and of the console colours). Values are text, expandable
// text or 32-bit integers. Each call reads the file afresh; each change
// replaces it atomically. On Windows it is the registry itself, under
// HKEY_CURRENT_USER.
class UserStore
{
public:
    enum class Type
    {
        String,
        ExpandString,
        Integer
    };

    struct Value
    {
        Type type = Type::String;
        QString text;      // String, ExpandString
        qint32 number = 0; // Integer
    };

    // The store's file: <appdata>/sigilla/userstore.json (never written on
    // Windows).
    static QString filePath();

    // Whether the key exists (opening without creating it).
    static bool keyExists(const QString& keyPath);
    // Creates the key if it is missing; false when the store cannot be written.
    static bool createKey(const QString& keyPath);

    // The value, or nothing when the key or the value is missing.
    static std::optional<Value> value(const QString& keyPath, const QString& name);

    // Writes a value, creating the key; false when the store cannot be written.
    static bool setString(const QString& keyPath, const QString& name, const QString& text,
                          Type type = Type::String);
    static bool setInteger(const QString& keyPath, const QString& name, qint32 number);
    // Removes a value; true when it is gone afterwards.
    static bool removeValue(const QString& keyPath, const QString& name);

#ifdef Q_OS_WIN
    // Test hook: every key path lies below HKEY_CURRENT_USER\<subKey>, so a
    // test never touches the user's own keys. An empty text deletes that
    // key with everything below it and restores HKEY_CURRENT_USER.
    static void setRootForTests(const QString& subKey);
#endif
};
