/*
 * Builds every gpg command line as a Command for one gpg folder and one home. Each public method
 * lists only its own arguments, and the private gpg() puts the program path and --homedir before
 * them. File paths and the home go through quotedArg; options and key identifiers go through
 * plainArg.
 */
#include "GpgCommands.h"

namespace {
// Options are ASCII literals, so Latin-1 decoding keeps them as written.
CommandArg option(const char* name)
{
    return plainArg(QString::fromLatin1(name));
}
} // namespace

GpgCommands::GpgCommands(QString gpgDir, QString homeDir)
    : m_gpgDir(std::move(gpgDir)), m_homeDir(std::move(homeDir))
{
}

Command GpgCommands::gpg(QList<CommandArg> args) const
{
    // --homedir always leads, so every command reads the same home. With folder /g and home /h,
    // listPublicKeys() runs /g/gpg with --homedir, the quoted /h, then --list-keys.
    QList<CommandArg> all{option("--homedir"), quotedArg(m_homeDir)};
    all.append(std::move(args));
    return Command(m_gpgDir + QStringLiteral("/gpg"), std::move(all));
}

Command GpgCommands::listPublicKeys() const
{
    return gpg({option("--list-keys")});
}

Command GpgCommands::listSecretKeys() const
{
    return gpg({option("--list-secret-keys")});
}

Command GpgCommands::listKeysAfterGeneration() const
{
    return gpg({option("--list-key")});
}

Command GpgCommands::listSecretKey(const QString& key) const
{
    return gpg({option("--list-secret-keys"), plainArg(key)});
}

Command GpgCommands::fingerprint(const QString& key) const
{
    return gpg({option("--fingerprint"), plainArg(key)});
}

Command GpgCommands::listFingerprints() const
{
    return gpg({option("--fingerprint")});
}

Command GpgCommands::deleteSecretKey(const QString& key) const
{
    return gpg({option("--delete-secret-key"), plainArg(key)});
}

Command GpgCommands::deletePublicKey(const QString& key) const
{
    // --batch --yes removes the public key without a question; deleteSecretKey runs without them.
    return gpg({option("--batch"), option("--yes"), option("--delete-key"), plainArg(key)});
}

Command GpgCommands::changePassphrase(const QString& key) const
{
    // passwd follows the key as the command --edit-key carries out on it.
    return gpg({option("--edit-key"), plainArg(key), option("passwd")});
}

Command GpgCommands::importKeys(const QString& file) const
{
    return gpg({option("--import"), quotedArg(file)});
}

Command GpgCommands::generateKey(const QString& parameterFile) const
{
    return gpg({option("--batch"), option("--gen-key"), quotedArg(parameterFile)});
}

Command GpgCommands::exportPublicKey(const QString& key, const QString& file) const
{
    // The output file is named before --export, and the key stands last.
    return gpg({option("-o"), quotedArg(file), option("--export"), plainArg(key)});
}

Command GpgCommands::exportSecretKey(const QString& key, const QString& file) const
{
    // --armor makes the secret-key export text rather than binary.
    return gpg({option("-o"), quotedArg(file), option("--armor"), option("--export-secret-key"),
                plainArg(key)});
}

Command GpgCommands::readSecretKeyring() const
{
    return gpg({option("--batch"), option("--with-colons"), option("--list-secret-keys")});
}

Command GpgCommands::readPublicKeyring() const
{
    return gpg({option("--batch"), option("--with-colons"), option("--list-keys")});
}

Command GpgCommands::listPackets(const QString& file) const
{
    return gpg({option("--batch"), option("--list-packets"), quotedArg(file)});
}

Command GpgCommands::readTrustDb() const
{
    return gpg({option("--batch"), option("--export-ownertrust")});
}

Command GpgCommands::decrypt(const QString& input, const QString& output,
                             const QString& statusFile) const
{
    QList<CommandArg> args;
    // gpg1 takes no option behind the document, so its report goes first.
    if (!statusFile.isEmpty())
        args << option("--status-file") << quotedArg(statusFile);
    // Without a status file, only --output, --decrypt and the document remain, with the input
    // always last.
    args << option("--output") << quotedArg(output) << option("--decrypt") << quotedArg(input);
    return gpg(std::move(args));
}
