#include "ProfileFile.h"

#include "AtomicFile.h"
#include "Log.h"
#include "NativeFile.h"
#include "RegularFile.h"
#include "SettingsError.h"
#include "Windows1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStringDecoder>

#include <utility>

// Format notes (the behaviour of the Windows profile functions, as far as the
// program relies on it):
// - Lines end in LF, CR LF or CR, mixed freely; a UTF-8 byte order mark at
//   the start is skipped. A line that is no valid UTF-8 reads as
//   Windows-1252, as older installations wrote it.
// - "[Name]" opens a section; text after the "]" is ignored. Lines before the
//   first section and lines without "=" belong to no key.
// - A key line is split at its first "="; key and value lose their
//   surrounding whitespace. Quotes are kept as they are.
// - Of repeated sections or keys, the first one counts, for reads and writes.
// - A write keeps every other line byte for byte, keeps the spelling of a key
//   it replaces, and uses the line ending the file already uses (LF for a new
//   file). Line breaks inside a written name or value become blanks, so a
//   value can never inject further keys.

namespace {

const QByteArray Bom("\xEF\xBB\xBF");

struct Line
{
    QByteArray text; // without the line ending
    QByteArray eol;  // "\n", "\r\n" or empty for an unterminated last line
};

enum class Kind
{
    Other,
    Section,
    Key
};

struct Parsed
{
    Kind kind = Kind::Other;
    QString name;  // section or key name
    QString value; // key lines only
};

struct Document
{
    bool bom = false;
    QList<Line> lines;
};

Document splitLines(QByteArray data)
{
    Document doc;
    if (data.startsWith(Bom)) {
        doc.bom = true;
        data.remove(0, Bom.size());
    }
    // LF, CR LF and a lone CR (old Mac editors) all end a line.
    qsizetype start = 0;
    while (start < data.size()) {
        qsizetype end = start;
        while (end < data.size() && data.at(end) != '\n' && data.at(end) != '\r')
            ++end;
        Line line;
        line.text = data.mid(start, end - start);
        if (end >= data.size()) {
            start = data.size();
        } else if (data.at(end) == '\r' && end + 1 < data.size() && data.at(end + 1) == '\n') {
            line.eol = QByteArrayLiteral("\r\n");
            start = end + 2;
        } else {
            line.eol = QByteArray(1, data.at(end));
            start = end + 1;
        }
        doc.lines.append(std::move(line));
    }
    return doc;
}

// A line that is not valid UTF-8 was written in Windows-1252.
QString decodeLine(const QByteArray& raw)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(raw);
    // Windows-1252, which older installations and Windows editors wrote.
    return utf8.hasError() ? Windows1252::decode(raw) : text;
}

Parsed parseLine(const QByteArray& raw)
{
    Parsed p;
    const QString text = decodeLine(raw).trimmed();
    if (text.startsWith(QLatin1Char('['))) {
        qsizetype close = text.indexOf(QLatin1Char(']'));
        if (close < 0)
            close = text.size();
        p.kind = Kind::Section;
        p.name = text.mid(1, close - 1).trimmed();
        return p;
    }
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    if (eq < 0)
        return p;
    p.kind = Kind::Key;
    p.name = text.left(eq).trimmed();
    p.value = text.mid(eq + 1).trimmed();
    return p;
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Where a section and a key lie within the lines; -1 when missing.
struct Location
{
    qsizetype section = -1;    // index of the section line
    qsizetype key = -1;        // index of the key line
    qsizetype lastFilled = -1; // last non-blank line of the section
};

Location locate(const Document& doc, const QString& section, const QString& key,
                QString* value = nullptr)
{
    Location loc;
    bool inSection = false;
    for (qsizetype i = 0; i < doc.lines.size(); ++i) {
        const Parsed p = parseLine(doc.lines.at(i).text);
        if (p.kind == Kind::Section) {
            if (inSection)
                break; // only the first section of that name counts
            if (sameName(p.name, section)) {
                inSection = true;
                loc.section = i;
                loc.lastFilled = i;
            }
            continue;
        }
        if (!inSection)
            continue;
        if (!doc.lines.at(i).text.trimmed().isEmpty())
            loc.lastFilled = i;
        if (p.kind == Kind::Key && sameName(p.name, key)) {
            loc.key = i;
            if (value)
                *value = p.value;
            break;
        }
    }
    return loc;
}

QByteArray readAll(const QString& path, bool* ok)
{
    // Far above any settings file; a pipe or device in its place reads as
    // a file that cannot be read, never as one to wait for.
    constexpr qint64 MaxProfileBytes = 16 * 1024 * 1024;
    std::optional<QByteArray> content = RegularFile::read(path, MaxProfileBytes);
    *ok = content.has_value();
    return content ? std::move(*content) : QByteArray();
}

QString singleLine(QString text)
{
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

bool isDigits(QStringView text, int base)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool dec = u >= u'0' && u <= u'9';
        const bool hex = (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
        if (!dec && !(base == 16 && hex))
            return false;
    }
    return true;
}

} // namespace

bool ProfileFile::parseInteger(const QString& text, int* result)
{
    QStringView digits(text);
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        digits = digits.mid(2);
    else if (digits.startsWith(QLatin1Char('$')))
        digits = digits.mid(1);
    else {
        QStringView unsignedPart = digits;
        if (unsignedPart.startsWith(QLatin1Char('-')) || unsignedPart.startsWith(QLatin1Char('+')))
            unsignedPart = unsignedPart.mid(1);
        if (!isDigits(unsignedPart, 10))
            return false;
        bool ok = false;
        const int value = digits.toInt(&ok, 10);
        if (ok)
            *result = value;
        return ok;
    }
    if (!isDigits(digits, 16))
        return false;
    bool ok = false;
    const uint value = digits.toUInt(&ok, 16);
    if (ok)
        *result = static_cast<int>(value);
    return ok;
}

ProfileFile::ProfileFile(QString path, bool ownerOnly)
    : m_path(std::move(path)), m_ownerOnly(ownerOnly)
{
}

ProfileFile ProfileFile::snapshot(QString path)
{
    ProfileFile file(std::move(path));
    file.m_snapshot = true;
    file.m_snapshotContent = readAll(file.m_path, &file.m_snapshotRead);
    return file;
}

QByteArray ProfileFile::content(bool* ok) const
{
    if (m_snapshot) {
        *ok = m_snapshotRead;
        return m_snapshotContent;
    }
    return readAll(m_path, ok);
}

bool ProfileFile::isWritable() const
{
    return NativeFile::canReplace(m_path);
}

QString ProfileFile::readString(const QString& section, const QString& key,
                                const QString& defaultValue) const
{
    bool ok = false;
    const Document doc = splitLines(content(&ok));
    if (!ok)
        return defaultValue;
    QString value;
    if (locate(doc, section, key, &value).key < 0)
        return defaultValue;
    if (value.size() > MaxValueLength) {
        value.truncate(MaxValueLength);
        if (value.back().isHighSurrogate())
            value.chop(1);
    }
    return value;
}

int ProfileFile::readInteger(const QString& section, const QString& key, int defaultValue) const
{
    const QString text = readString(section, key);
    int value = defaultValue;
    if (!parseInteger(text, &value))
        return defaultValue;
    return value;
}

bool ProfileFile::readBool(const QString& section, const QString& key, bool defaultValue) const
{
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void ProfileFile::writeString(const QString& section, const QString& key, const QString& value)
{
    // Only the key's name is logged: the value may be the proxy password.
    const auto refuse = [this, &key](const QString& why) {
        qCWarning(lcSettings).noquote() << "cannot write" << key << "to" << m_path << "-" << why;
        return SettingsWriteError(QStringLiteral("In %1 kann nicht geschrieben werden")
                                      .arg(QDir::toNativeSeparators(m_path)));
    };

    const QFileInfo info(m_path);
    Document doc;
    if (info.exists()) {
        // A write-protected file stays as it is, although replacing it by
        // renaming would succeed.
        if (!info.isWritable())
            throw refuse(QStringLiteral("the file is write-protected"));
        bool ok = false;
        doc = splitLines(readAll(m_path, &ok));
        if (!ok)
            throw refuse(QStringLiteral("the file cannot be read"));
    }

    QByteArray eol = QByteArrayLiteral("\n");
    for (const Line& line : std::as_const(doc.lines)) {
        if (!line.eol.isEmpty()) {
            eol = line.eol;
            break;
        }
    }

    const QString cleanSection = singleLine(section).trimmed();
    const QString cleanKey = singleLine(key).trimmed();
    const QByteArray cleanValue = singleLine(value).trimmed().toUtf8();

    const Location loc = locate(doc, cleanSection, cleanKey);
    if (loc.key >= 0) {
        Line& line = doc.lines[loc.key];
        const qsizetype eq = line.text.indexOf('=');
        line.text = line.text.left(eq + 1) + cleanValue;
    } else {
        const Line keyLine{cleanKey.toUtf8() + '=' + cleanValue, eol};
        if (!doc.lines.isEmpty() && doc.lines.last().eol.isEmpty())
            doc.lines.last().eol = eol;
        if (loc.section >= 0) {
            doc.lines.insert(loc.lastFilled + 1, keyLine);
        } else {
            if (!doc.lines.isEmpty() && !doc.lines.last().text.trimmed().isEmpty())
                doc.lines.append(Line{QByteArray(), eol});
            doc.lines.append(Line{'[' + cleanSection.toUtf8() + ']', eol});
            doc.lines.append(keyLine);
        }
    }

    QByteArray data;
    if (doc.bom)
        data += Bom;
    for (const Line& line : std::as_const(doc.lines)) {
        data += line.text;
        data += line.eol;
    }

    QString reason;
    if (!writeFileAtomically(m_path, data, &reason,
                             m_ownerOnly ? std::optional<unsigned>(0600) : std::nullopt))
        throw refuse(reason);
}

void ProfileFile::writeInteger(const QString& section, const QString& key, int value)
{
    writeString(section, key, QString::number(value));
}

void ProfileFile::writeBool(const QString& section, const QString& key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}
