#include "UserStore.h"

#include "AtomicFile.h"
#include "Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include <limits>

// The file is a JSON object mapping each key path to an object of values:
//   { "\\Software\\SIGILLA": { "home": { "type": "string", "data": "..." },
//                              "online": { "type": "integer", "data": 1 } } }
// Key paths and value names match without regard to case, as in a registry;
// an entry keeps the spelling it was created with. A file that is no such
// JSON object reads as an empty store, and a value whose type or data is not
// understood reads as missing. The next change then writes a fresh file.

namespace {

const QString TypeField = QStringLiteral("type");
const QString DataField = QStringLiteral("data");

QString typeName(UserStore::Type type)
{
    switch (type) {
    case UserStore::Type::String:
        return QStringLiteral("string");
    case UserStore::Type::ExpandString:
        return QStringLiteral("expandString");
    case UserStore::Type::Integer:
        return QStringLiteral("integer");
    }
    return QString();
}

// "\Software\\SIGILLA\" and "Software\SIGILLA" name the same key.
QString normalizedPath(const QString& keyPath)
{
    const QStringList parts = keyPath.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    return QLatin1Char('\\') + parts.join(QLatin1Char('\\'));
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QJsonObject load()
{
    QFile file(UserStore::filePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    return doc.isObject() ? doc.object() : QJsonObject();
}

bool save(const QJsonObject& store)
{
    const QString path = UserStore::filePath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // The legacy values include the proxy password.
    return writeFileAtomically(path, QJsonDocument(store).toJson(QJsonDocument::Indented), nullptr,
                               0600);
}

// The stored spelling of a key path or value name.
std::optional<QString> findKey(const QJsonObject& store, const QString& keyPath)
{
    const QString wanted = normalizedPath(keyPath);
    for (auto it = store.begin(); it != store.end(); ++it) {
        if (it.value().isObject() && sameName(normalizedPath(it.key()), wanted))
            return it.key();
    }
    return std::nullopt;
}

std::optional<QString> findValue(const QJsonObject& key, const QString& name)
{
    for (auto it = key.begin(); it != key.end(); ++it) {
        if (sameName(it.key(), name))
            return it.key();
    }
    return std::nullopt;
}

std::optional<UserStore::Value> decode(const QJsonValue& entry)
{
    if (!entry.isObject())
        return std::nullopt;
    const QJsonObject object = entry.toObject();
    const QString type = object.value(TypeField).toString();
    const QJsonValue data = object.value(DataField);
    UserStore::Value value;
    if (type == typeName(UserStore::Type::String) ||
        type == typeName(UserStore::Type::ExpandString)) {
        if (!data.isString())
            return std::nullopt;
        value.type = type == typeName(UserStore::Type::String) ? UserStore::Type::String
                                                               : UserStore::Type::ExpandString;
        value.text = data.toString();
        return value;
    }
    if (type == typeName(UserStore::Type::Integer)) {
        if (!data.isDouble())
            return std::nullopt;
        const double number = data.toDouble();
        // Only what fits into 32 bits can be handed out.
        if (number != static_cast<double>(static_cast<qint64>(number)) ||
            number < static_cast<double>(std::numeric_limits<qint32>::min()) ||
            number > static_cast<double>(std::numeric_limits<qint32>::max()))
            return std::nullopt;
        value.type = UserStore::Type::Integer;
        value.number = static_cast<qint32>(number);
        return value;
    }
    return std::nullopt;
}

bool setEntry(const QString& keyPath, const QString& name, const QJsonObject& entry)
{
    QJsonObject store = load();
    const QString key = findKey(store, keyPath).value_or(normalizedPath(keyPath));
    QJsonObject values = store.value(key).toObject();
    values.insert(findValue(values, name).value_or(name), entry);
    store.insert(key, values);
    return save(store);
}

} // namespace

QString UserStore::filePath()
{
    return Paths::appDataDir() + QStringLiteral("/sigilla/userstore.json");
}

bool UserStore::keyExists(const QString& keyPath)
{
    const QJsonObject store = load();
    if (findKey(store, keyPath))
        return true;
    // As in a registry, a key exists when a key below it does.
    const QString prefix = normalizedPath(keyPath) + QLatin1Char('\\');
    for (auto it = store.begin(); it != store.end(); ++it) {
        if (it.value().isObject() &&
            normalizedPath(it.key()).startsWith(prefix, Qt::CaseInsensitive))
            return true;
    }
    return prefix == QStringLiteral("\\\\"); // the root always exists
}

bool UserStore::createKey(const QString& keyPath)
{
    QJsonObject store = load();
    if (findKey(store, keyPath))
        return true;
    store.insert(normalizedPath(keyPath), QJsonObject());
    return save(store);
}

std::optional<UserStore::Value> UserStore::value(const QString& keyPath, const QString& name)
{
    const QJsonObject store = load();
    const std::optional<QString> key = findKey(store, keyPath);
    if (!key)
        return std::nullopt;
    const QJsonObject values = store.value(*key).toObject();
    const std::optional<QString> stored = findValue(values, name);
    if (!stored)
        return std::nullopt;
    return decode(values.value(*stored));
}

bool UserStore::setString(const QString& keyPath, const QString& name, const QString& text,
                          Type type)
{
    if (type == Type::Integer)
        return false;
    QJsonObject entry;
    entry.insert(TypeField, typeName(type));
    entry.insert(DataField, text);
    return setEntry(keyPath, name, entry);
}

bool UserStore::setInteger(const QString& keyPath, const QString& name, qint32 number)
{
    QJsonObject entry;
    entry.insert(TypeField, typeName(Type::Integer));
    entry.insert(DataField, number);
    return setEntry(keyPath, name, entry);
}

bool UserStore::removeValue(const QString& keyPath, const QString& name)
{
    QJsonObject store = load();
    const std::optional<QString> key = findKey(store, keyPath);
    if (!key)
        return true;
    QJsonObject values = store.value(*key).toObject();
    const std::optional<QString> stored = findValue(values, name);
    if (!stored)
        return true;
    values.remove(*stored);
    store.insert(*key, values);
    return save(store);
}
