#include "KeyringBackup.h"

#include "AtomicFile.h"
#include "GpgCommands.h"
#include "NativeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString SecretKeyring = QStringLiteral("secring.gpg");
const QString PublicKeyring = QStringLiteral("pubring.gpg");
const QString TrustDb = QStringLiteral("trustdb.gpg");

constexpr qsizetype CopyChunk = 64 * 1024;

QString inFolder(const QString& dir, const QString& name)
{
    return QDir::toNativeSeparators(dir + QLatin1Char('/') + name);
}

// Reads with the system's calls so that every failure, opening or reading,
// comes with the system's own reason. `writeError` tells a failed write
// apart from a failed read.
bool copyInChunks(const QString& source, const QString& target, std::optional<unsigned> mode,
                  QString* reason, bool* writeError)
{
    *writeError = false;
    const NativeFile::Handle file = NativeFile::openForReading(source, reason);
    if (file == NativeFile::NoHandle)
        return false;
    const auto fail = [&](QString why, bool onWrite) {
        NativeFile::close(file);
        *reason = std::move(why);
        *writeError = onWrite;
        return false;
    };
    AtomicFileWriter writer(target, mode);
    QByteArray chunk(CopyChunk, Qt::Uninitialized);
    bool opened = false;
    for (;;) {
        QString readError;
        const qint64 got = NativeFile::read(file, chunk.data(), chunk.size(), &readError);
        if (got < 0)
            return fail(readError, false);
        // The target is made once the source proved readable, as before.
        if (!opened) {
            if (!writer.open())
                return fail(writer.error(), true);
            opened = true;
        }
        if (got == 0)
            break;
        if (!writer.write(chunk.constData(), got))
            return fail(writer.error(), true);
    }
    NativeFile::close(file);
    if (!writer.commit()) {
        *reason = writer.error();
        *writeError = true;
        return false;
    }
    return true;
}

// One OpenPGP packet header: its tag and where its body ends; nothing when
// the header is cut off or of a kind a keyring never holds.
struct PacketHeader
{
    int tag = 0;
    qint64 end = 0;
};

std::optional<PacketHeader> readPacketHeader(QFile& file, qint64 at)
{
    unsigned char head[6] = {};
    if (!file.seek(at))
        return std::nullopt;
    const qint64 got = file.read(reinterpret_cast<char*>(head), sizeof head);
    if (got < 2 || !(head[0] & 0x80))
        return std::nullopt;
    PacketHeader packet;
    qint64 headerSize = 0;
    qint64 length = 0;
    if (head[0] & 0x40) {
        packet.tag = head[0] & 0x3f;
        if (head[1] < 192) {
            headerSize = 2;
            length = head[1];
        } else if (head[1] < 224) {
            if (got < 3)
                return std::nullopt;
            headerSize = 3;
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
        packet.tag = (head[0] >> 2) & 0x0f;
        const int lengthBytes = (head[0] & 0x03) == 0 ? 1 : (head[0] & 0x03) == 1 ? 2 : 4;
        if ((head[0] & 0x03) == 3 || got < 1 + lengthBytes)
            return std::nullopt;
        headerSize = 1 + lengthBytes;
        for (int i = 1; i <= lengthBytes; ++i)
            length = (length << 8) | head[i];
    }
    if (packet.tag == 0)
        return std::nullopt;
    packet.end = at + headerSize + length;
    return packet;
}

// Packets one after another up to the very end, the first one a key of the
// expected kind (5 secret key, 6 public key).
bool packetsAreWhole(QFile& file, int firstTag)
{
    const qint64 size = file.size();
    qint64 at = 0;
    bool first = true;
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
bool trustRecordsAreWhole(QFile& file)
{
    constexpr qint64 RecordSize = 40;
    const QByteArray head = file.read(4);
    return file.size() % RecordSize == 0 && head == QByteArray("\x01gpg", 4);
}

} // namespace

namespace KeyringBackup {

const QStringList& fileNames()
{
    static const QStringList names = {SecretKeyring, PublicKeyring, TrustDb};
    return names;
}

QString structureProblem(const QString& fileName, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return UnreadableReason;
    if (file.size() == 0)
        return EmptyReason;
    bool whole = false;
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
    if (!copyFileAtomically(path, scratchHome + QLatin1Char('/') + fileName, nullptr, 0600))
        return Command();
    const GpgCommands gpg(gpgDir, scratchHome);
    if (fileName == SecretKeyring)
        return gpg.readSecretKeyring();
    if (fileName == PublicKeyring)
        return gpg.readPublicKeyring();
    return gpg.readTrustDb();
}

QString readabilityProblem(const QString& fileName, const RunResult& run)
{
    if (!run.succeeded())
        return UnreadableReason;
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

Outcome copyKeyrings(const QString& fromDir, const QString& toDir,
                     const ReplaceQuestion& replaceExisting,
                     const QHash<QString, QString>& rejected)
{
    Outcome outcome;
    outcome.total = int(fileNames().size());
    for (const QString& name : fileNames()) {
        const QString source = inFolder(fromDir, name);
        if (!QFileInfo::exists(source))
            continue;
        const auto refusal = rejected.constFind(name);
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
        bool writeError = false;
        if (!copyInChunks(source, target, mode, &reason, &writeError)) {
            outcome.error =
                writeError
                    ? QStringLiteral("Datei \"%1\" kann nicht erstellt werden. %2")
                          .arg(target, reason)
                    : QStringLiteral("Datei %1 kann nicht geöffnet werden. %2").arg(source, reason);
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
    if (outcome.copiedNames.contains(SecretKeyring))
        lines.append(PassphraseNote);
    return lines.join(QStringLiteral("\n\r"));
}

} // namespace KeyringBackup
