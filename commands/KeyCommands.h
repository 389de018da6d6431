#pragma once

#include "ConsoleColors.h"
#include "KeyExport.h"
#include "KeyView.h"
#include "OpenFailure.h"

#include <optional>

// The key window's commands on the selected key. Each is made for one
// action and deleted when it has finished.

// Deletes the secret and then the public key in gpg's terminal, where gpg
// asks the user once more.
class DeleteKeyPairCommand final : public CommandBase
{
    Q_OBJECT
public:
    // `userId`: the key's user ID as the listing shows it, for the question.
    DeleteKeyPairCommand(Prompts& prompts, Runner& runner, KeyView& view, KeySettings settings,
                         QString key, QString userId, QObject* parent = nullptr);

private:
    void begin() override;
    void deletePublicKey();
    void end(const QStringList& memo);

    KeyView& m_view;
    KeySettings m_settings;
    QString m_key;
    QString m_userId;
    std::optional<ConsoleColors::Override> m_colors;
};

// Changes the passphrase of a secret key in gpg's terminal, after the help
// text that says how gpg's dialogue goes.
class ChangePassphraseCommand final : public CommandBase
{
    Q_OBJECT
public:
    // `secretRow`: the selected row lists a secret key.
    ChangePassphraseCommand(Prompts& prompts, Runner& runner, KeyView& view, KeySettings settings,
                            QString key, bool secretRow, QObject* parent = nullptr);

private:
    void begin() override;

    KeyView& m_view;
    KeySettings m_settings;
    QString m_key;
    bool m_secretRow = false;
    std::optional<ConsoleColors::Override> m_colors;
};

// Imports the keys of a chosen file.
class ImportKeysCommand final : public CommandBase
{
    Q_OBJECT
public:
    ImportKeysCommand(Prompts& prompts, Runner& runner, KeyView& view, KeySettings settings,
                      QObject* parent = nullptr);

private:
    void begin() override;

    KeyView& m_view;
    KeySettings m_settings;
};

// Exports the public key, then saves or sends it as the user chooses and
// prints its fingerprint form.
class ExportPublicKeyCommand final : public CommandBase
{
    Q_OBJECT
public:
    // `uid`: the user ID as the row below the key's shows it; `fingerprint`:
    // gpg's fingerprint listing of the key, for its form.
    ExportPublicKeyCommand(Prompts& prompts, Runner& runner, KeyView& view, KeySettings settings,
                           KeyExportState& state, QString key, QString uid, QStringList fingerprint,
                           QObject* parent = nullptr);

private:
    void begin() override;
    void deliver();

    KeyView& m_view;
    KeySettings m_settings;
    KeyExportState& m_state;
    QString m_key;
    QString m_uid;
    QStringList m_fingerprint;
    QStringList m_memoBefore;
    KeyExport::Outcome m_outcome;
};

// Exports the secret key, into a chosen folder when the user wants.
class ExportSecretKeyCommand final : public CommandBase
{
    Q_OBJECT
public:
    ExportSecretKeyCommand(Prompts& prompts, Runner& runner, KeyView& view, KeySettings settings,
                           QString key, QObject* parent = nullptr);

private:
    void begin() override;

    KeyView& m_view;
    KeySettings m_settings;
    QString m_key;
    KeyExport::Outcome m_outcome;
};

// Prints the fingerprint form of an exported public key; a key not yet
// exported is exported first, which prints the form at its end.
class PrintFingerprintFormCommand final : public CommandBase
{
    Q_OBJECT
public:
    // As for the export.
    PrintFingerprintFormCommand(Prompts& prompts, Runner& runner, KeyView& view,
                                KeySettings settings, KeyExportState& state, QString key,
                                QString uid, QStringList fingerprint, QObject* parent = nullptr);

private:
    void begin() override;

    KeyView& m_view;
    KeySettings m_settings;
    KeyExportState& m_state;
    QString m_key;
    QString m_uid;
    QStringList m_fingerprint;
};

// Opens a file or folder with the desktop's program for it; a failure
// shows `failureMessage`.
class OpenWithDesktopCommand final : public CommandBase
{
    Q_OBJECT
public:
    OpenWithDesktopCommand(Prompts& prompts, Runner& runner, CommandView& view, QString path,
                           OpenFailure::Target target, QObject* parent = nullptr);

private:
    void begin() override;

    QString m_path;
    OpenFailure::Target m_target;
};

// Copies an export into a folder the user chooses. Empty when the user
// cancelled (`cancelled` set) or the copy failed (the failure is shown).
QString copyExportToChosenFolder(Prompts& prompts, QWidget* parent, KeyExport::Kind kind,
                                 const QString& key, const QString& file, bool* cancelled);
