/*
 * Proposes a file name for a document: a timestamp, an underscore and the source's base name, with
 * spaces dropped and a known extension put back behind a dot. An optional document-type code can
 * be put in front. documentTypes supplies the list entries, and their positions map to codes in
 * documentTypeCode and withTypeCode. outputPath joins a folder with the last component of a name.
 */
#include "NameProposal.h"

namespace NameProposal {

namespace {

struct DocumentType
{
    const char* entry;
    const char* code;
};

// The code belongs to the position; the entry text is never parsed.
constexpr DocumentType DocumentTypes[] = {
    {"Vorgabe", ""},
    {"Kontoauszug -- KTO", "KTO"},
    {"Rechnungsausgangsliste -- RAB", "RAB"},
    {"OP-Liste -- OP", "OP"},
    {"GSG-Liste -- GSG", "GSG"},
    {"Sachkosten -- SK", "SK"},
    {"Rechnungskopien -- RGK", "RGK"},
    {"Sonstiges -- xx", "xx"},
};
constexpr int DocumentTypeCount = int(sizeof DocumentTypes / sizeof DocumentTypes[0]);

// The order decides: "docx" must be found before its prefix "doc".
constexpr const char* RepairedExtensions[] = {"pdf",  "csv", "odt",  "ods",
                                              "docx", "doc", "html", "xlsx"};

QString lastComponent(const QString& path)
{
    // Without any '/', lastIndexOf gives -1, so the whole path is kept.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Lower case letter by letter, so that every index still points at the same
// letter of the original (QString::toLower may change the length).
QString lowerKeepingPositions(const QString& text)
{
    QString lower = text;
    for (QChar& c : lower)
        c = c.toLower();
    return lower;
}

} // namespace

QStringList documentTypes()
{
    QStringList entries;
    for (const DocumentType& type : DocumentTypes)
        entries.append(QString::fromUtf8(type.entry));
    return entries;
}

QString documentTypeCode(int position)
{
    if (position < 0 || position >= DocumentTypeCount)
        return {};
    return QString::fromUtf8(DocumentTypes[position].code);
}

QString extensionOf(const QString& path)
{
    const QString name = lastComponent(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The result includes the dot: "a.tar.gz" gives ".gz", and a name without a dot gives an empty
    // string.
    return dot < 0 ? QString() : name.mid(dot);
}

QString rawProposal(const QString& path, const QDateTime& now)
{
    QString base = lastComponent(path);
    const QString ext = extensionOf(path);
    if (!ext.isEmpty())
        base.remove(ext, Qt::CaseInsensitive);
    return (now.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('_') +
            now.toString(QStringLiteral("hhmmss")) + QLatin1Char('_') + base)
        .trimmed();
}

QString repairExtension(const QString& name)
{
    const QString lower = lowerKeepingPositions(name);
    for (const char* extension : RepairedExtensions) {
        const QLatin1String letters(extension);
        // The first listed extension found anywhere wins. Everything after its letters is cut, and
        // a dot is inserted when none precedes them. E.g. "..._Rechnung_pdf" becomes
        // "..._Rechnung_.pdf".
        const qsizetype pos = lower.indexOf(letters);
        if (pos < 0)
            continue;
        QString repaired = name.left(pos + letters.size());
        if (pos == 0 || repaired.at(pos - 1) != QLatin1Char('.'))
            repaired.insert(pos, QLatin1Char('.'));
        return repaired;
    }
    return name;
}

QString proposedName(const QString& path, const QDateTime& now)
{
    QString name = rawProposal(path, now);
    name.remove(QLatin1Char(' '));
    return repairExtension(name);
}

QString withTypeCode(int position, const QString& name)
{
    const QString code = documentTypeCode(position);
    // Position 0 and positions out of range give no code, so the name is returned unchanged;
    // position 1 gives "KTO_" plus the name.
    return code.isEmpty() ? name : code + QLatin1Char('_') + name;
}

QString outputPath(const QString& folder, const QString& name)
{
    // Keeps only what follows the last '/' of the name, trimmed, behind the trimmed folder.
    return folder.trimmed() + QLatin1Char('/') + lastComponent(name.trimmed()).trimmed();
}

} // namespace NameProposal
