#pragma once

#include "GpgCommands.h"

#include <QString>
#include <QStringList>

// gpg's classic key listing as the key manager reads it: one line per grid
// row, the row's kind from its first three characters and the key ID from a
// fixed column. Nothing here touches a widget.
namespace KeyListing {

enum class RowKind
{
    Passive,
    Public,
    Secret
};

// "pub" and "sec" lines are key rows; every other line is passive.
RowKind rowKind(const QString& line);
inline bool isKeyRow(const QString& line)
{
    return rowKind(line) != RowKind::Passive;
}

// The 8 characters from the 1-based column `keyGridStart` (below 1 counts
// as 1); fewer when the line is shorter.
QString keyId(const QString& line, int keyGridStart);

// The text with every bidirectional control character written out as
// "<U+202E>": a user ID must not read "exe.live" where it says "evil.exe".
QString visibleText(const QString& text);

// The office's own keys, which the practice must not touch.
bool isOperatorKey(const QString& keyId);

// Whether a right click on `line` opens the context menu, and which of its
// entries are enabled.
struct MenuState
{
    bool opens = false;
    bool changePwd = false;
    bool deleteKey = false;
    bool publicKeyExport = false;
    bool privateKeyExport = false;
    bool fingerprint = false;
};
MenuState contextMenu(const QString& line, int keyGridStart);

// The grid's rows after a listing run that printed `output`, given the rows
// shown before: one row per line, at least one. When nothing was printed,
// the public listing keeps what row 0 showed and the secret listing leaves
// one empty row.
QStringList listingRows(const QStringList& previousRows, const QStringList& output, bool secret);

// Where row `row` of `before` is in `after`, another listing of the same
// kind: the same line of the same key (kind and key ID), else that key's
// own row; a header row stays where it is if its line does. -1 when the key
// is gone or `row` is no row.
int rowAfterChange(const QStringList& before, int row, const QStringList& after, int keyGridStart);

// The three files of a classic keyring; no listing runs while one is missing.
bool keyringFilesPresent(const QString& homeDir);

// Fingerprint of the secret keyring's content; a passphrase change rewrites it.
QByteArray secretKeyringDigest(const QString& homeDir);

// Memo lines of the maintenance operations.
QString deletedLine(const QString& key);
QString passwordChangedLine(const QString& key);
inline const QString DeletePrivateFailedLine =
    QStringLiteral("Löschen von Private Schlüssel ist fehlgeschlagen!");
inline const QString DeletePublicFailedLine =
    QStringLiteral("Löschen von Öffentliche Schlüssel ist fehlgeschlagen!");
inline const QString ChangePasswordFailedLine =
    QStringLiteral("Änderung von Passwort ist fehlgeschlagen!");

} // namespace KeyListing
