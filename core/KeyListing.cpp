/*
 * Reads the rows of a gpg key listing as the key window shows them: a row's kind, its key ID at
 * the grid column, the menu entries it enables, and which row to select again once the listing has
 * been redone. It also checks that the keyring files exist, hashes the secret keyring, shows
 * bidirectional control characters as visible codes and writes German memo lines. keyGridStart is
 * a 1-based column; a value below 1 is taken as the first column.
 */
#include "KeyListing.h"

#include "CommandRunner.h"
#include "KeyringBackup.h"
#include "RegularFile.h"

#include <QCryptographicHash>
#include <QFile>

namespace KeyListing {

RowKind rowKind(const QString& line)
{
    if (line.startsWith(QLatin1String("pub")))
        return RowKind::Public;
    if (line.startsWith(QLatin1String("sec")))
        return RowKind::Secret;
    return RowKind::Passive;
}

QString keyId(const QString& line, int keyGridStart)
{
    // Example: keyGridStart 12 gives start 11, so the eight characters from index 11 form the ID.
    const int start = keyGridStart < 1 ? 0 : keyGridStart - 1;
    return line.mid(start, 8);
}

bool isOperatorKey(const QString& keyId)
{
    // Rows with either of these two key IDs get no context menu.
    return keyId == QLatin1String("5E1F0C2B") || keyId == QLatin1String("7D3A9E04");
}

MenuState contextMenu(const QString& line, int keyGridStart)
{
    MenuState state;
    const RowKind kind = rowKind(line);
    // Any row not starting with "pub" or "sec", and any row with one of the two excluded IDs, gets
    // the default-constructed state.
    if (kind == RowKind::Passive || isOperatorKey(keyId(line, keyGridStart)))
        return state;
    const bool secret = kind == RowKind::Secret;
    state.opens = true;
    // Secret rows offer password change, deletion and private export; public rows offer public
    // export and the fingerprint.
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
    // On empty output a secret listing becomes one empty row; a public one keeps the previous
    // first row, or an empty row when there was none.
    return {secret ? QString() : previousRows.value(0)};
}

int rowAfterChange(const QStringList& before, int row, const QStringList& after, int keyGridStart)
{
    if (row < 0 || row >= before.size())
        return -1;
    const QString& line = before.at(row);
    // The key the row belongs to: its block runs from the key row down to
    // the empty line that ends it.
    int keyRow = row;
    // Walks up from the row; the row itself may be empty, but any other empty line ends the block
    // before a key row is found.
    while (keyRow >= 0 && !isKeyRow(before.at(keyRow)) &&
           (keyRow == row || !before.at(keyRow).isEmpty()))
        --keyRow;
    if (keyRow < 0 || !isKeyRow(before.at(keyRow)))
        return row < after.size() && after.at(row) == line ? row : -1;
    const RowKind kind = rowKind(before.at(keyRow));
    const QString key = keyId(before.at(keyRow), keyGridStart);
    for (int found = 0; found < after.size(); ++found) {
        const QString& candidate = after.at(found);
        if (rowKind(candidate) != kind || keyId(candidate, keyGridStart) != key)
            continue;
        // Example: row 5 in a block starting at 3 has offset 2; with the key found at 10, row 12
        // is chosen if it holds the same line, else row 10.
        const int same = found + (row - keyRow);
        return same < after.size() && after.at(same) == line ? same : found;
    }
    return -1;
}

bool keyringFilesPresent(const QString& homeDir)
{
    // All three files must exist; the first missing one gives false.
    for (const char* name : {"/pubring.gpg", "/secring.gpg", "/trustdb.gpg"}) {
        if (!QFile::exists(homeDir + QLatin1String(name)))
            return false;
    }
    return true;
}

QString visibleText(const QString& text)
{
    const auto isBidiControl = [](char16_t c) {
        return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
               (c >= 0x2066 && c <= 0x2069);
    };
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        if (isBidiControl(c.unicode()))
            result += QStringLiteral("<U+%1>").arg(
                QString::number(c.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0')));
        else
            result += c;
    }
    return result;
}

QByteArray secretKeyringDigest(const QString& homeDir)
{
    const std::optional<QByteArray> ring =
        RegularFile::read(homeDir + QStringLiteral("/secring.gpg"), KeyringBackup::MaxKeyringBytes);
    // When the read gives nothing, the digest is an empty array rather than a hash.
    if (!ring)
        return {};
    return QCryptographicHash::hash(*ring, QCryptographicHash::Sha256);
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
