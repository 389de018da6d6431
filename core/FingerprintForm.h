#pragma once

#include <QString>
#include <QStringList>

// What the printed fingerprint form says: the instruction with the office's
// fax number, the office's address and the key's fingerprint listing. The
// practice signs and stamps the sheet and sends it back, so that the office
// can tell the uploaded key is really theirs.
struct FingerprintForm
{
    QString instruction;
    QStringList address;
    QStringList fingerprint;

    // The form for `fingerprint`, gpg's fingerprint listing of the key, and
    // the installation code `arz`.
    static FingerprintForm fill(const QStringList& fingerprint, const QString& arz);

    static QString instructionText();
    // Every line of the listing but the subkey lines ("sub" as the first
    // three characters), its direction controls shown as the key window
    // shows them, without blanks and control characters at either end.
    // Empty lines stay, as they keep the spacing of the listing.
    static QStringList fingerprintLines(const QStringList& fingerprint);
    // The office's address for the installation code, compared exactly;
    // none without a code.
    static QStringList addressLines(const QString& arz);
};
