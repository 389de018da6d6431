/*
 * Decides whether a backed-up keyring file may replace the one in the GnuPG home, copies the files
 * across, and builds the German texts that report the result. Each file passes the checks in
 * order. structureProblem parses its raw bytes. readabilityCheck copies it into a scratch home and
 * returns the gpg run that readabilityProblem judges. packetListing lists that same scratch copy
 * for completenessProblem, so it needs readabilityCheck to have run first. The reasons found go to
 * copyKeyrings as `rejected`; it copies the other files one by one and stops at the first copy
 * that fails.
 */
#include "KeyringBackup.h"

#include "AtomicFile.h"
#include "GpgCommands.h"
#include "RegularFile.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>

namespace {

// These names are also the keys of `rejected`, and each check compares against them to pick its
// rules.
const QString SecretKeyring = QStringLiteral("secring.gpg");
const QString PublicKeyring = QStringLiteral("pubring.gpg");
const QString TrustDb = QStringLiteral("trustdb.gpg");

// Joined with '/' and then turned into the platform's separators, so the paths in error messages
// read natively.
QString inFolder(const QString& dir, const QString& name)
{
    return QDir::toNativeSeparators(dir + QLatin1Char('/') + name);
}

// One OpenPGP packet header: its tag and where its body ends; nothing when
// the header is cut off or of a kind a keyring never holds.
struct PacketHeader
{
    // The OpenPGP packet tag; readPacketHeader never returns 0.
    int tag = 0;
    // One past the body: the header's offset plus the header size plus the body length.
    qint64 end = 0;
};

// Reads up to six bytes at `at`, the longest header handled (tag byte, 0xFF, four length bytes);
// the body itself is never read.
std::optional<PacketHeader> readPacketHeader(QIODevice& file, qint64 at)
{
    unsigned char head[6] = {};
    if (!file.seek(at))
        return std::nullopt;
    const qint64 got = file.read(reinterpret_cast<char*>(head), sizeof head);
    // Bit 7 marks a packet header; without it, or with fewer than two bytes left, no packet starts
    // here.
    if (got < 2 || !(head[0] & 0x80))
        return std::nullopt;
    PacketHeader packet;
    qint64 headerSize = 0;
    qint64 length = 0;
    // Bit 6 selects the new format: the tag is the low six bits, and the first length byte decides
    // how many bytes follow.
    if (head[0] & 0x40) {
        packet.tag = head[0] & 0x3f;
        if (head[1] < 192) {
            headerSize = 2;
            length = head[1];
        } else if (head[1] < 224) {
            if (got < 3)
                return std::nullopt;
            headerSize = 3;
            // Two-byte length, e.g. C5 10: ((0xC5 - 192) << 8) + 0x10 + 192 = 1280 + 16 + 192 =
            // 1488, header size 3.
            length = ((qint64(head[1]) - 192) << 8) + head[2] + 192;
        } else if (head[1] == 255) {
            if (got < 6)
                return std::nullopt;
            headerSize = 6;
            length = (qint64(head[2]) << 24) | (qint64(head[3]) << 16) | (qint64(head[4]) << 8) |
                     head[5];
        } else {
            return std::nullopt; // partial lengths belong to messages, not keyrings
        }
    } else {
        // Old format: the tag is bits 5..2, and bits 1..0 give 1, 2 or 4 length bytes. E.g. 0x99:
        // tag (0x99 >> 2) & 0x0f = 6, two length bytes; 99 01 0D is a 269-byte body, so end = at +
        // 272.
        packet.tag = (head[0] >> 2) & 0x0f;
        const int lengthBytes = (head[0] & 0x03) == 0 ? 1 : (head[0] & 0x03) == 1 ? 2 : 4;
        // Length type 3 has no stated length, so where the body ends cannot be known.
        if ((head[0] & 0x03) == 3 || got < 1 + lengthBytes)
            return std::nullopt;
        headerSize = 1 + lengthBytes;
        for (int i = 1; i <= lengthBytes; ++i)
            length = (length << 8) | head[i];
    }
    // Tag 0 is never a valid packet.
    if (packet.tag == 0)
        return std::nullopt;
    // The end may lie past the file; packetsAreWhole checks that.
    packet.end = at + headerSize + length;
    return packet;
}

// Packets one after another up to the very end, the first one a key of the
// expected kind (5 secret key, 6 public key).
bool packetsAreWhole(QIODevice& file, int firstTag)
{
    const qint64 size = file.size();
    qint64 at = 0;
    bool first = true;
    // Each step moves past at least a two-byte header, so the loop ends. It reaches `size` exactly
    // only when the last packet ends at the file's end. An empty file returns true, which is why
    // structureProblem refuses empty files first.
    while (at < size) {
        const std::optional<PacketHeader> packet = readPacketHeader(file, at);
        if (!packet || packet->end > size || (first && packet->tag != firstTag))
            return false;
        first = false;
        at = packet->end;
    }
    return true;
}

// GnuPG's trust database: 40-byte records, the first the version record
// (type 1, then "gpg").
bool trustRecordsAreWhole(QIODevice& file)
{
    constexpr qint64 RecordSize = 40;
    const QByteArray head = file.read(4);
    // The buffer was just opened, so read(4) takes the first bytes. E.g. 1200 bytes is 30 whole
    // records, while 1210 is refused.
    return file.size() % RecordSize == 0 && head == QByteArray("\x01gpg", 4);
}

} // namespace

namespace KeyringBackup {

const QStringList& fileNames()
{
    // Built once; copyKeyrings copies in this order.
    static const QStringList names = {SecretKeyring, PublicKeyring, TrustDb};
    return names;
}

QString structureProblem(const QString& fileName, const QString& path)
{
    QString refusal;
    // When RegularFile::read refuses the file, its own reason is the answer.
    std::optional<QByteArray> data = RegularFile::read(path, MaxKeyringBytes, &refusal);
    if (!data)
        return refusal;
    QBuffer file(&*data);
    file.open(QIODevice::ReadOnly);
    // An empty file would pass packetsAreWhole with no packets at all.
    if (file.size() == 0)
        return EmptyReason;
    bool whole = false;
    // Any name other than the two keyrings is checked as a trust database.
    if (fileName == SecretKeyring)
        whole = packetsAreWhole(file, 5);
    else if (fileName == PublicKeyring)
        whole = packetsAreWhole(file, 6);
    else
        whole = trustRecordsAreWhole(file);
    return whole ? QString() : DamagedReason;
}

Command readabilityCheck(const QString& gpgDir, const QString& fileName, const QString& path,
                         const QString& scratchHome)
{
    // A copy, so that gpg can do as it likes with it and the backup stays
    // as it is.
    if (!copyFileAtomically(path, scratchHome + QLatin1Char('/') + fileName, MaxKeyringBytes,
                            nullptr, 0600))
        return Command();
    // gpg gets the scratch folder as its home, so it reads the copy there.
    const GpgCommands gpg(gpgDir, scratchHome);
    if (fileName == SecretKeyring)
        return gpg.readSecretKeyring();
    if (fileName == PublicKeyring)
        return gpg.readPublicKeyring();
    // Any other name is read as a trust database.
    return gpg.readTrustDb();
}

QString readabilityProblem(const QString& fileName, const RunResult& run)
{
    if (!run.succeeded())
        return UnreadableReason;
    // gpg may read a keyring without error and still list no key; colon-format "sec:"/"pub:" lines
    // show that a key was found. The trust database only needs the run to succeed.
    const auto lists = [&](const QLatin1String& tag) {
        for (const QString& line : run.lines) {
            if (line.startsWith(tag))
                return true;
        }
        return false;
    };
    if (fileName == SecretKeyring && !lists(QLatin1String("sec:")))
        return NoSecretKeyReason;
    if (fileName == PublicKeyring && !lists(QLatin1String("pub:")))
        return NoPublicKeyReason;
    return QString();
}

Command packetListing(const QString& gpgDir, const QString& fileName, const QString& scratchHome)
{
    if (fileName != SecretKeyring && fileName != PublicKeyring)
        return Command();
    // Lists the copy that readabilityCheck placed in `scratchHome`.
    return GpgCommands(gpgDir, scratchHome).listPackets(scratchHome + QLatin1Char('/') + fileName);
}

QString completenessProblem(const QString& fileName, const RunResult& run)
{
    if (!run.succeeded())
        return UnreadableReason;
    const bool secret = fileName == SecretKeyring;
    const QLatin1String primaryTag =
        secret ? QLatin1String(":secret key packet:") : QLatin1String(":public key packet:");
    const QLatin1String subkeyTag = secret ? QLatin1String(":secret sub key packet:")
                                           : QLatin1String(":public sub key packet:");
    // The key being read: its ID, whether it has a user ID and a subkey,
    // and whether the last user ID or subkey still waits for its signature.
    struct Key
    {
        QString id;
        bool userId = false;
        bool subkey = false;
        bool awaitsSignature = false;
    };
    // Empty until the first primary key packet; a packet before it makes the file damaged.
    std::optional<Key> key;
    QString problem;
    // Judges the key just read; only the first problem found is kept. A missing signature is
    // checked before a missing user ID, and that before a missing subkey.
    const auto closeKey = [&] {
        if (!key || !problem.isEmpty())
            return;
        if (key->awaitsSignature)
            problem = DamagedReason;
        else if (!key->userId)
            problem = NoUserIdReason;
        else if (secret && !key->subkey)
            problem = NoSecretSubkeyReason;
    };
    // The tab-indented keyid line under a key packet. Only the first one after a primary key
    // packet sets the ID, so later subkey IDs never replace it.
    const QLatin1String keyIdTag("	keyid: ");
    const QLatin1String signatureTag(":signature packet:");
    for (const QString& line : run.lines) {
        if (!problem.isEmpty())
            break;
        if (line.startsWith(keyIdTag)) {
            if (key && key->id.isEmpty())
                key->id = line.mid(keyIdTag.size()).trimmed();
            continue;
        }
        // Any other line is a detail of the packet above it.
        if (!line.startsWith(QLatin1Char(':')))
            continue;
        if (line.startsWith(primaryTag)) {
            closeKey();
            key = Key();
        } else if (!key) {
            problem = DamagedReason; // the file does not begin with a key
        } else if (line.startsWith(QLatin1String(":user ID packet:")) ||
                   line.startsWith(QLatin1String(":attribute packet:"))) {
            // A new user ID while the previous one or a subkey still lacks its binding signature.
            if (key->awaitsSignature)
                problem = DamagedReason;
            // An attribute packet also needs a signature but does not count as a user ID.
            key->userId = key->userId || line.startsWith(QLatin1String(":user ID packet:"));
            key->awaitsSignature = true;
        } else if (line.startsWith(subkeyTag)) {
            if (key->awaitsSignature)
                problem = DamagedReason;
            key->subkey = true;
            key->awaitsSignature = true;
        } else if (line.startsWith(signatureTag)) {
            // Only the key's own signature binds a user ID or subkey to it.
            const QString by = line.section(QLatin1String("keyid "), 1).trimmed();
            if (!key->id.isEmpty() && by.compare(key->id, Qt::CaseInsensitive) == 0)
                key->awaitsSignature = false;
        } else if (!line.startsWith(QLatin1String(":trust packet:"))) {
            problem = DamagedReason; // a packet no keyring holds
        }
    }
    // The last key is judged here, since no later primary packet closes it.
    closeKey();
    if (problem.isEmpty() && !key)
        problem = secret ? NoSecretKeyReason : NoPublicKeyReason;
    return problem;
}

Outcome copyKeyrings(const QString& fromDir, const QString& toDir,
                     const ReplaceQuestion& replaceExisting,
                     const QHash<QString, QString>& rejected)
{
    Outcome outcome;
    // Always the length of the list, so missing sources still count toward "x von 3".
    outcome.total = int(fileNames().size());
    for (const QString& name : fileNames()) {
        const QString source = inFolder(fromDir, name);
        // A source that is missing is passed over without a note.
        if (!QFileInfo::exists(source))
            continue;
        const auto refusal = rejected.constFind(name);
        // A file that was rejected is noted with its reason, and the user is never asked about it.
        if (refusal != rejected.constEnd()) {
            outcome.skipped.append({name, *refusal});
            continue;
        }
        const QString target = inFolder(toDir, name);
        if (QFileInfo::exists(target) && !replaceExisting(name))
            continue;

        // A copy of the secret keyring is as secret as the original, wherever
        // it goes; the other files keep what the target had.
        const std::optional<unsigned> mode =
            name == SecretKeyring ? std::optional<unsigned>(0600) : std::nullopt;
        QString reason;
        CopyFailure failure = CopyFailure::None;
        // The first failure ends the run; files copied before it stay at their targets.
        if (!copyFileAtomically(source, target, MaxKeyringBytes, &reason, mode, &failure)) {
            switch (failure) {
            case CopyFailure::Target:
                outcome.error = QStringLiteral("Datei \"%1\" kann nicht erstellt werden. %2")
                                    .arg(target, reason);
                break;
            case CopyFailure::Refused:
                outcome.error = reason; // names the file itself
                break;
            case CopyFailure::Source:
            case CopyFailure::None:
                outcome.error =
                    QStringLiteral("Datei %1 kann nicht geöffnet werden. %2").arg(source, reason);
                break;
            }
            return outcome;
        }
        ++outcome.copied;
        outcome.copiedNames.append(name);
    }
    return outcome;
}

QString replaceQuestion(const QString& fileName)
{
    return QStringLiteral("Datei ") + fileName +
           QStringLiteral(" existiert!\n\rSoll die Datei ersetzt werden?");
}

QString skippedLine(const Skipped& skipped)
{
    return QStringLiteral("Datei %1 wurde nicht wiederhergestellt: %2")
        .arg(skipped.fileName, skipped.reason);
}

QString backupReport(const Outcome& outcome, const QString& backupDir)
{
    // Skipped files are not mentioned here; only restoreReport lists them.
    if (outcome.copied == 0)
        return QStringLiteral("Keine Dateien gesichert!");
    return QStringLiteral("%1 von %2 Dateien nach %3 gesichert")
        .arg(outcome.copied)
        .arg(outcome.total)
        .arg(QDir::toNativeSeparators(backupDir));
}

QString restoreReport(const Outcome& outcome, const QString& homeDir)
{
    QStringList lines;
    if (outcome.copied == 0) {
        lines.append(QStringLiteral("Keine Dateien wiedehergestellt!"));
    } else {
        lines.append(QStringLiteral("%1 von %2 Dateien nach %3 wiederhergestellt")
                         .arg(outcome.copied)
                         .arg(outcome.total)
                         .arg(QDir::toNativeSeparators(homeDir)));
    }
    for (const Skipped& skipped : outcome.skipped)
        lines.append(skippedLine(skipped));
    // Only a restored secret keyring brings back the old passphrases.
    if (outcome.copiedNames.contains(SecretKeyring))
        lines.append(PassphraseNote);
    return lines.join(QStringLiteral("\n\r"));
}

} // namespace KeyringBackup
