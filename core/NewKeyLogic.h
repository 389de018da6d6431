#pragma once

#include "GpgCommands.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>

// What the new-key window decides without a widget: the entry checks, the
// parameter file for gpg's unattended key generation and the lines its log
// shows.
namespace NewKeyLogic {

// The six entry fields in tab order. fieldName() is what the "darf nicht leer
// sein!" message calls a field, kept as users know it whatever the widget is
// called.
enum class Field
{
    None = -1,
    UserID,
    Name,
    Email,
    EmailWiederh,
    Passwort,
    PasswortWiederh
};
inline constexpr int FieldCount = 6;

QString fieldName(Field field);
QString fieldHint(Field field);

struct Entries
{
    QString userId;
    QString name;
    QString email;
    QString emailRepeat;
    QString passphrase;
    QString passphraseRepeat;
};

struct CheckResult
{
    QString message;
    Field focus = Field::None;
    bool ok() const { return focus == Field::None; }
};

// The checks in their order; the first failure wins. `listing` is the output
// of a key listing, every line of which takes part in the duplicate test.
CheckResult check(const Entries& entries, const QStringList& listing);

// The text with every control character (a pasted line break, a tab)
// replaced by a blank.
QString withoutControlCharacters(const QString& text);

// A field's text once the focus leaves it: blanks and control characters off
// both ends.
QString trimField(const QString& text);

// Ä Ö Ü ä ö ü ß spelled out, for name and member number.
QString umlaute(const QString& text);

// The parameter file: twelve lines, UTF-8 (gpg1 stores the bytes as they
// are), each ending in CR LF.
QByteArray createFileContent(const Entries& entries);

// Writes `content` to a file readable by the owner alone, from its first
// byte on; an older file of that name is replaced. False on any failure, in
// which case nothing of `content` is left behind.
bool writePrivateFile(const QString& path, const QByteArray& content);

// Removes a file when it goes out of scope, however the scope is left.
class FileRemover
{
public:
    explicit FileRemover(QString path) : m_path(std::move(path)) {}
    ~FileRemover();
    FileRemover(const FileRemover&) = delete;
    FileRemover& operator=(const FileRemover&) = delete;

private:
    QString m_path;
};

QString signKeyPath(const QString& gpgDir);
QString createFilePath(const QString& homeDir);
// Removes a parameter file that an interrupted generation left behind.
void removeStaleParameterFile(const QString& homeDir);

// Log lines of the run.
QString openingLine();
QString generatedLine();
QString notGeneratedLine();
QString importLine();
QString notImportedLine();
QString listingLine();
QString finishedLine();
QString successLine();

} // namespace NewKeyLogic
