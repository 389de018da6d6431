/*
 * Fuzz target that writes the raw input to one file in a temporary directory that is kept across
 * runs, then opens it as a ProfileFile. It reads a string, an integer and a bool for every pairing
 * of a few section and key names, and aborts if a string exceeds MaxValueLength. It then writes an
 * integer and requires that it reads back, whatever the file held before.
 */
#include "ProfileFile.h"
#include "SettingsError.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Section and key names the file itself uses, so that reads hit as well as
// miss; a few of each keep every run short.
void namesIn(const QByteArray& data, QStringList* sections, QStringList* keys)
{
    const QList<QByteArray> lines = data.split('\n');
    for (const QByteArray& line : lines) {
        const QByteArray text = line.trimmed();
        // The lists arrive with two seeds each, so the size checks let only two more names into
        // each; once sections is full, a bracketed line containing '=' falls through to the key
        // branch.
        if (text.startsWith('[') && sections->size() < 4)
            sections->append(QString::fromUtf8(text.mid(1, text.indexOf(']') - 1)));
        else if (text.contains('=') && keys->size() < 4)
            keys->append(QString::fromUtf8(text.left(text.indexOf('='))));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Static, so the directory is created once and each run truncates and rewrites the same file.
    static QTemporaryDir dir;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString path = dir.filePath(QStringLiteral("fuzz.ini"));
    {
        QFile file(path);
        // A file that cannot be written aborts the run, so a setup failure is never passed off as
        // a harmless input.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(bytes) != bytes.size())
            std::abort();
    }

    // The empty names make sure reads with an empty section or key are tried on every input.
    QStringList sections{QStringLiteral("Settings"), QString()};
    QStringList keys{QStringLiteral("home"), QString()};
    namesIn(bytes, &sections, &keys);

    ProfileFile profile(path);
    for (const QString& section : std::as_const(sections)) {
        for (const QString& key : std::as_const(keys)) {
            if (profile.readString(section, key).size() > ProfileFile::MaxValueLength)
                std::abort();
            // The results are discarded; only crashes and sanitizer reports count for these reads.
            profile.readInteger(section, key, -1);
            profile.readBool(section, key, true);
        }
    }

    // Whatever the file held, a written value reads back.
    try {
        profile.writeInteger(QStringLiteral("Fuzz"), QStringLiteral("Wert"), 4711);
    } catch (const SettingsError&) {
        std::abort();
    }
    if (profile.readInteger(QStringLiteral("Fuzz"), QStringLiteral("Wert")) != 4711)
        std::abort();
    return 0;
}
