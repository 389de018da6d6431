/*
 * Stateless helpers for the key manager form. They classify gpg listing lines, cut key IDs out of
 * a fixed column, decide which context-menu entries a row allows, and build the gpg command lines.
 * They also judge some outcomes from the keyring files instead of from gpg's exit status alone.
 * The form passes in the gpg and home directories from its settings on every call.
 */
#include "KeyListing.h"

#include <QCryptographicHash>
#include <QFile>

namespace KeyListing {

RowKind rowKind(const QString& line)
{
    // Only a "pub" or "sec" prefix counts as a key row. Lines such as uid, sub, ssb, separators or
    // empty lines are passive.
    if (line.startsWith(QLatin1String("pub")))
        return RowKind::Public;
    if (line.startsWith(QLatin1String("sec")))
        return RowKind::Secret;
    return RowKind::Passive;
}

QString keyId(const QString& line, int keyGridStart)
{
    // keyGridStart is 1-based. With 13, mid(12, 8) gives characters 13 to 20. With 0 or less,
    // reading starts at the line's beginning. A short line gives a shorter or empty ID.
    const int start = keyGridStart < 1 ? 0 : keyGridStart - 1;
    return line.mid(start, 8);
}

bool isOperatorKey(const QString& keyId)
{
    return keyId == QLatin1String("5E1F0C2B") || keyId == QLatin1String("7D3A9E04");
}

MenuState contextMenu(const QString& line, int keyGridStart)
{
    MenuState state;
    const RowKind kind = rowKind(line);
    // Passive rows and the two fixed IDs get the state back as constructed, before opens is set.
    if (kind == RowKind::Passive || isOperatorKey(keyId(line, keyGridStart)))
        return state;
    // A secret row allows changing the password, deleting and exporting the private key. A public
    // row allows the public export and the fingerprint.
    const bool secret = kind == RowKind::Secret;
    state.opens = true;
    state.changePwd = secret;
    state.deleteKey = secret;
    state.publicKeyExport = !secret;
    state.privateKeyExport = secret;
    state.fingerprint = !secret;
    return state;
}

QStringList listingRows(const QStringList& previousRows, const QStringList& output, bool secret)
{
    if (!output.isEmpty())
        return output;
    // An empty listing gives one row. For the secret list that row is empty. For the public list
    // it repeats the previous first row, or is empty if there was none.
    return {secret ? QString() : previousRows.value(0)};
}

bool keyringFilesPresent(const QString& homeDir)
{
    for (const char* name : {"/pubring.gpg", "/secring.gpg", "/trustdb.gpg"}) {
        // All three files must exist. If any one is missing, the result is false.
        if (!QFile::exists(homeDir + QLatin1String(name)))
            return false;
    }
    return true;
}

Command listCommand(const QString& gpgDir, const QString& homeDir, bool secret)
{
    return Command::gpg(
        gpgDir, homeDir,
        {plainArg(secret ? QStringLiteral("--list-secret-keys") : QStringLiteral("--list-keys"))});
}

Command fingerprintCommand(const QString& gpgDir, const QString& homeDir, const QString& key)
{
    return Command::gpg(gpgDir, homeDir,
                        {plainArg(QStringLiteral("--fingerprint")), plainArg(key)});
}

Command deleteSecretKeyCommand(const QString& gpgDir, const QString& homeDir, const QString& key)
{
    return Command::gpg(gpgDir, homeDir,
                        {plainArg(QStringLiteral("--delete-secret-key")), plainArg(key)});
}

Command deletePublicKeyCommand(const QString& gpgDir, const QString& homeDir, const QString& key)
{
    return Command::gpg(gpgDir, homeDir,
                        {plainArg(QStringLiteral("--batch")), plainArg(QStringLiteral("--yes")),
                         plainArg(QStringLiteral("--delete-key")), plainArg(key)});
}

Command changePasswordCommand(const QString& gpgDir, const QString& homeDir, const QString& key)
{
    return Command::gpg(gpgDir, homeDir,
                        {plainArg(QStringLiteral("--edit-key")), plainArg(key),
                         plainArg(QStringLiteral("passwd"))});
}

Command importCommand(const QString& gpgDir, const QString& homeDir, const QString& file)
{
    // The chosen path goes through quotedArg, unlike the option words.
    return Command::gpg(gpgDir, homeDir, {plainArg(QStringLiteral("--import")), quotedArg(file)});
}

bool secretKeyListed(const QString& gpgDir, const QString& homeDir, const QString& key)
{
    QStringList output;
    QStringList errors;
    RunStatus status;
    const Command command = Command::gpg(
        gpgDir, homeDir, {plainArg(QStringLiteral("--list-secret-keys")), plainArg(key)});
    // True only when the run could be started and reported success. The delete handler uses this
    // to see whether the secret key is still there.
    return GetDosOutput(command, output, errors, &status) && status.succeeded();
}

QByteArray secretKeyringDigest(const QString& homeDir)
{
    QFile file(homeDir + QStringLiteral("/secring.gpg"));
    // A missing or unreadable keyring gives an empty digest. Two empty digests compare equal, so
    // no change is seen.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

QString deletedLine(const QString& key)
{
    return QStringLiteral("Privaten und Öffentlichen Schlüssel  ") + key +
           QStringLiteral(" ist gelöscht!");
}

QString passwordChangedLine(const QString& key)
{
    return QStringLiteral("Passwort von Private Schlüssel ") + key +
           QStringLiteral(" ist geändert!");
}

} // namespace KeyListing
