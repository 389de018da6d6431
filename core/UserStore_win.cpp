/*
 * Keeps the per-user store in the Windows registry under HKEY_CURRENT_USER, and every call opens
 * its key afresh through the self-closing Key wrapper. Key paths are split on backslashes and,
 * while a test root is set, placed below it, so all methods share that one static root. Writes go
 * through setValue, which creates a missing key before setting the value. Reads ask for the size
 * first and then the data. They map REG_SZ, REG_EXPAND_SZ and four-byte REG_DWORD values and treat
 * any other type as missing.
 */
#include "UserStore.h"

#include "Paths.h"

#include <QStringList>

#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

// The store is the registry itself, under HKEY_CURRENT_USER: key paths and
// value names match without regard to case there already.

namespace {

// Shared by every call through subKey; while it is empty, keys lie directly under
// HKEY_CURRENT_USER.
QString& testRoot()
{
    static QString root;
    return root;
}

// "\Software\\SIGILLA\" and "Software\SIGILLA" name the same key.
std::wstring subKey(const QString& keyPath)
{
    QStringList parts = keyPath.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    // With a test root T, "\Software\SIGILLA" becomes "T\Software\SIGILLA".
    if (!testRoot().isEmpty())
        parts.prepend(testRoot());
    return parts.join(QLatin1Char('\\')).toStdWString();
}

// An open key that closes itself.
class Key
{
public:
    Key() = default;
    ~Key()
    {
        if (m_key)
            ::RegCloseKey(m_key);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    bool open(const QString& keyPath, REGSAM access)
    {
        return ::RegOpenKeyExW(HKEY_CURRENT_USER, subKey(keyPath).c_str(), 0, access, &m_key) ==
               ERROR_SUCCESS;
    }
    // Opens an existing key or creates it together with any missing parents, with query and set
    // access.
    bool create(const QString& keyPath)
    {
        return ::RegCreateKeyExW(HKEY_CURRENT_USER, subKey(keyPath).c_str(), 0, nullptr,
                                 REG_OPTION_NON_VOLATILE, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr,
                                 &m_key, nullptr) == ERROR_SUCCESS;
    }
    HKEY handle() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

// False when the key can neither be opened nor created, or when the value cannot be written.
bool setValue(const QString& keyPath, const QString& name, DWORD type, const void* data, DWORD size)
{
    Key key;
    return key.create(keyPath) &&
           ::RegSetValueExW(key.handle(), name.toStdWString().c_str(), 0, type,
                            static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
}

} // namespace

QString UserStore::filePath()
{
    // Nothing is written here on Windows; the folder is the program's own
    // under <appdata> all the same.
    return Paths::appDataDir() + QStringLiteral("/sigilla/userstore.json");
}

bool UserStore::keyExists(const QString& keyPath)
{
    Key key;
    return key.open(keyPath, KEY_QUERY_VALUE);
}

bool UserStore::createKey(const QString& keyPath)
{
    Key key;
    return key.create(keyPath);
}

std::optional<UserStore::Value> UserStore::value(const QString& keyPath, const QString& name)
{
    Key key;
    if (!key.open(keyPath, KEY_QUERY_VALUE))
        return std::nullopt;
    const std::wstring valueName = name.toStdWString();
    DWORD type = 0;
    DWORD size = 0;
    std::vector<BYTE> data;
    LSTATUS status = ERROR_MORE_DATA;
    // The value may grow between asking its size and reading it.
    while (status == ERROR_MORE_DATA) {
        // This first query only asks for the size; when the second query gives ERROR_MORE_DATA,
        // the loop asks again.
        status =
            ::RegQueryValueExW(key.handle(), valueName.c_str(), nullptr, &type, nullptr, &size);
        if (status != ERROR_SUCCESS)
            return std::nullopt;
        // The buffer is zero-filled and holds one wide character more than the reported size.
        data.assign(size + sizeof(wchar_t), 0);
        status =
            ::RegQueryValueExW(key.handle(), valueName.c_str(), nullptr, &type, data.data(), &size);
    }
    if (status != ERROR_SUCCESS)
        return std::nullopt;

    Value value;
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
        // Stored with or without its terminating NUL; expandable text stays
        // unexpanded.
        QString text = QString::fromWCharArray(reinterpret_cast<const wchar_t*>(data.data()),
                                               int(size / sizeof(wchar_t)));
        while (text.endsWith(QChar(0)))
            text.chop(1);
        value.type = type == REG_SZ ? Type::String : Type::ExpandString;
        value.text = text;
        return value;
    }
    case REG_DWORD: {
        // Any other length, such as a two-byte REG_DWORD, reads as missing.
        if (size != sizeof(DWORD))
            return std::nullopt;
        DWORD number = 0;
        std::memcpy(&number, data.data(), sizeof number);
        value.type = Type::Integer;
        // Reinterpreted as signed: 0xFFFFFFFF reads as -1.
        value.number = static_cast<qint32>(number);
        return value;
    }
    default:
        return std::nullopt;
    }
}

bool UserStore::setString(const QString& keyPath, const QString& name, const QString& text,
                          Type type)
{
    if (type == Type::Integer)
        return false;
    const std::wstring data = text.toStdWString();
    // The size counts the terminating NUL, so "abc" is written as 8 bytes.
    return setValue(keyPath, name, type == Type::String ? REG_SZ : REG_EXPAND_SZ, data.c_str(),
                    DWORD((data.size() + 1) * sizeof(wchar_t)));
}

bool UserStore::setInteger(const QString& keyPath, const QString& name, qint32 number)
{
    // -1 is stored as 0xFFFFFFFF and reads back as -1.
    const DWORD data = static_cast<DWORD>(number);
    return setValue(keyPath, name, REG_DWORD, &data, sizeof data);
}

bool UserStore::removeValue(const QString& keyPath, const QString& name)
{
    Key key;
    // When the key cannot be opened for writing, the value counts as gone only if the key is
    // missing altogether.
    if (!key.open(keyPath, KEY_SET_VALUE))
        return !keyExists(keyPath);
    const LSTATUS status = ::RegDeleteValueW(key.handle(), name.toStdWString().c_str());
    // A value that was already missing counts as removed.
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

void UserStore::setRootForTests(const QString& root)
{
    // Clearing the root deletes the whole test tree below HKEY_CURRENT_USER before key paths lie
    // at the top again.
    if (root.isEmpty() && !testRoot().isEmpty())
        ::RegDeleteTreeW(HKEY_CURRENT_USER, testRoot().toStdWString().c_str());
    testRoot() = root;
}
