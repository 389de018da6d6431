#pragma once

#include "Command.h"

#include <QString>

// Every gpg command line of the program, for one gpg folder and one home:
// "<gpgDir>/gpg" --homedir "<homeDir>" <arguments>.
class GpgCommands
{
public:
    GpgCommands(QString gpgDir, QString homeDir);

    const QString& gpgDir() const { return m_gpgDir; }
    const QString& homeDir() const { return m_homeDir; }

    Command listPublicKeys() const;          // --list-keys
    Command listSecretKeys() const;          // --list-secret-keys
    Command listKeysAfterGeneration() const; // --list-key
    Command listSecretKey(const QString& key) const;
    Command fingerprint(const QString& key) const;
    Command listFingerprints() const; // --fingerprint: every public key's
    Command deleteSecretKey(const QString& key) const;
    Command deletePublicKey(const QString& key) const;
    Command changePassphrase(const QString& key) const;
    Command importKeys(const QString& file) const;
    Command generateKey(const QString& parameterFile) const;
    Command exportPublicKey(const QString& key, const QString& file) const;
    Command exportSecretKey(const QString& key, const QString& file) const;
    // With `statusFile`, gpg also writes its status lines there.
    Command decrypt(const QString& input, const QString& output,
                    const QString& statusFile = QString()) const;
    // Reading back a keyring file in a scratch home, before a restore.
    Command readSecretKeyring() const; // --batch --with-colons --list-secret-keys
    Command readPublicKeyring() const; // --batch --with-colons --list-keys
    Command readTrustDb() const;       // --batch --export-ownertrust
    // Every packet of a keyring file as gpg parses it.
    Command listPackets(const QString& file) const; // --batch --list-packets "<file>"

private:
    Command gpg(QList<CommandArg> args) const;

    QString m_gpgDir;
    QString m_homeDir;
};
