/*
 * Holds what the new-key window decides without a widget. check() runs the entry tests in a fixed
 * order and returns the first failure with the field to focus. createFileContent builds gpg's
 * unattended-generation parameters from the same Entries, spelling out umlauts in name and user
 * ID. writePrivateFile and FileRemover bracket that parameter file: written owner-only, removed
 * when the remover's scope ends. The line functions give the fixed log texts of a run.
 */
#include "NewKeyLogic.h"

#include "AtomicFile.h"
#include "CommandRunner.h"
#include "TextTrim.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

namespace NewKeyLogic {

QString fieldName(Field field)
{
    // Field::None and any value outside the enum give an empty name.
    switch (field) {
    case Field::UserID:
        return QStringLiteral("edUserID");
    case Field::Name:
        return QStringLiteral("edName");
    case Field::Email:
        return QStringLiteral("edEmail");
    case Field::EmailWiederh:
        return QStringLiteral("edEmailWiederh");
    case Field::Passwort:
        return QStringLiteral("edPasswort");
    case Field::PasswortWiederh:
        return QStringLiteral("edPasswortWiederh");
    case Field::None:
        break;
    }
    return {};
}

QString fieldHint(Field field)
{
    switch (field) {
    case Field::UserID:
        return QStringLiteral("Eingabe der Mitgliedsnummer bzw. einer frei wählbaren Benutzer-ID.");
    case Field::Name:
        return QStringLiteral("Eingabe Ihres Namens.");
    case Field::Email:
        return QStringLiteral("Hier geben Sie bitte Ihre eMail-Adresse an, an die die "
                              "verschlüsselten Dokumente gesendet werden sollen.");
    case Field::EmailWiederh:
        return QStringLiteral("Hier geben Sie bitte Ihre eMail-Adresse zur Überprüfung, der "
                              "ersten Eingabe nochmals ein.");
    case Field::Passwort:
        return QStringLiteral("Vergeben Sie hier Ihr persönliches Passwort(mind. 8 Zeichen, keine "
                              "Leerzeichen). Nur mit diesem Passwort können später Ihre "
                              "verschlüsselten Dokumente entschlüsselt werden!");
    case Field::PasswortWiederh:
        return QStringLiteral("Zur Überprüfung der ersten Passworteingabe geben Sie Ihr Passwort "
                              "hier bitte nochmals ein.");
    case Field::None:
        break;
    }
    return {};
}

CheckResult check(const Entries& entries, const QStringList& listing)
{
    // The array follows the enum order, so index i casts to its field: an empty email is index 2,
    // Field::Email, giving "edEmail darf nicht leer sein!".
    const QString* const texts[FieldCount] = {&entries.userId,     &entries.name,
                                              &entries.email,      &entries.emailRepeat,
                                              &entries.passphrase, &entries.passphraseRepeat};
    for (int i = 0; i < FieldCount; ++i) {
        if (texts[i]->isEmpty()) {
            const auto field = static_cast<Field>(i);
            return {fieldName(field) + QStringLiteral(" darf nicht leer sein!"), field};
        }
    }
    if (entries.email != entries.emailRepeat)
        return {QStringLiteral("Emailadressen stimmen nicht überein!"), Field::Email};

    // Searched, not anchored: text around a valid address is accepted.
    static const QRegularExpression mailPattern(
        QStringLiteral("[_a-zA-Z\\d\\-\\.]+@[_a-zA-Z\\d\\-]+(\\.[_a-zA-Z\\d\\-]+)+"));
    if (!mailPattern.match(entries.email).hasMatch())
        return {QStringLiteral("Email-Adresse ist nicht gültig!"), Field::Email};

    // size() counts UTF-16 code units, so a character outside the basic plane counts twice.
    if (entries.passphrase.size() < 8)
        return {QStringLiteral("Passwort muss min. 8 Zeichen lang sein!"), Field::Passwort};
    // The mismatch puts the focus on the first passphrase field, not on the repeat.
    if (entries.passphrase != entries.passphraseRepeat)
        return {QStringLiteral("Passwörter stimmen nicht überein!"), Field::Passwort};

    // Any line counts, not only user IDs: a key ID or a file name that holds
    // the address is taken as a hit as well.
    const QLocale locale = QLocale::system();
    const QString needle = locale.toLower(entries.email);
    for (const QString& line : listing) {
        if (locale.toLower(line).contains(needle))
            return {QStringLiteral("PulicK Key mit dieselber EMail ist schon vorhandeln!"),
                    Field::Email};
    }
    return {};
}

QString withoutControlCharacters(const QString& text)
{
    QString result = text;
    for (QChar& c : result) {
        // Only the Cc category is replaced (tab, line feed, carriage return); format characters
        // such as zero-width ones stay.
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    }
    return result;
}

QString trimField(const QString& text)
{
    return trimmedBlanksAndControls(text);
}

QString umlaute(const QString& text)
{
    QString result = text;
    // Capitals become two capitals: "Ärger" gives "AErger".
    result.replace(QStringLiteral("Ä"), QStringLiteral("AE"));
    result.replace(QStringLiteral("ä"), QStringLiteral("ae"));
    result.replace(QStringLiteral("Ö"), QStringLiteral("OE"));
    result.replace(QStringLiteral("ö"), QStringLiteral("oe"));
    result.replace(QStringLiteral("Ü"), QStringLiteral("UE"));
    result.replace(QStringLiteral("ü"), QStringLiteral("ue"));
    result.replace(QStringLiteral("ß"), QStringLiteral("ss"));
    return result;
}

QByteArray createFileContent(const Entries& entries)
{
    // RSA 2048 with an ELG-E 1024 subkey and no expiry; name and user ID go through umlaute, while
    // email and passphrase go in unchanged, the passphrase in plain form, hence the owner-only
    // file.
    const QStringList lines = {
        QStringLiteral("%echo Generiere Schlüssel"),
        QStringLiteral("Key-Type: RSA"),
        QStringLiteral("Key-Length: 2048"),
        QStringLiteral("Subkey-Type: ELG-E"),
        QStringLiteral("Subkey-Length: 1024"),
        QStringLiteral("Name-Real: ") + umlaute(entries.name),
        QStringLiteral("Name-Comment: ") + umlaute(entries.userId),
        QStringLiteral("Name-Email: ") + entries.email,
        QStringLiteral("Expire-Date: 0"),
        QStringLiteral("Passphrase: ") + entries.passphrase,
        QStringLiteral("%commit"),
        QStringLiteral("%echo fertig"),
    };
    QByteArray content;
    for (const QString& line : lines)
        content += line.toUtf8() + "\r\n";
    return content;
}

bool writePrivateFile(const QString& path, const QByteArray& content)
{
    // Owner-only from its creation on, and whole or not at all.
    return writeFileAtomically(path, content, nullptr, 0600);
}

FileRemover::~FileRemover()
{
    // An empty path makes the remover do nothing; a failing remove is ignored.
    if (!m_path.isEmpty())
        QFile::remove(m_path);
}

QString signKeyPath(const QString& gpgDir)
{
    return gpgDir + QStringLiteral("/sign_key.asc");
}

QString createFilePath(const QString& homeDir)
{
    return homeDir + QStringLiteral("/create.txt");
}

void removeStaleParameterFile(const QString& homeDir)
{
    const QString path = createFilePath(homeDir);
    // Only the fixed name create.txt in homeDir is touched.
    if (QFileInfo::exists(path))
        QFile::remove(path);
}

QString openingLine()
{
    return QStringLiteral("----> Schlüsselpaar wird erstellt...Bitte warten!");
}
QString generatedLine()
{
    return QStringLiteral("----> Schlüsselpaar wurde erstellt!");
}
QString notGeneratedLine()
{
    return QStringLiteral("----> Schlüsselpaar konnte nicht erstellt werden!");
}
QString importLine()
{
    return QStringLiteral("----> Signatur-Schüssel importieren");
}
QString notImportedLine()
{
    return QStringLiteral("----> Signatur-Schlüssel konnte nicht importiert werden!");
}
QString listingLine()
{
    return QStringLiteral("----> Schlüsselliste wird angezeigt!");
}
QString finishedLine()
{
    return QStringLiteral("----> Fertig...!");
}
QString successLine()
{
    return QStringLiteral("##### Schlüssel erfolgreich erstellt #####");
}

} // namespace NewKeyLogic
