#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// Names of decrypted files: the proposal made from the encrypted file's name
// and the moment of the drop, the document-type code in front of it, and the
// path the decrypted file is written to.
namespace NameProposal {

// The entries of the document-type selector, in their order.
QStringList documentTypes();
// The code of a selector position; empty for "Vorgabe", for no selection
// (-1) and for any position outside the list.
QString documentTypeCode(int position);

// From the last "." of the last path component to the end, dot included;
// empty when that component has no dot.
QString extensionOf(const QString& path);

// "<yyyyMMdd>_<hhmmss>_<file name without any occurrence of its extension>",
// trimmed: what the name field shows before blanks are removed and the
// extension is repaired.
QString rawProposal(const QString& path, const QDateTime& now);

// Cuts the name directly behind the first of pdf, csv, odt, ods, docx, doc,
// html, xlsx found anywhere in it (in that order, case ignored) and puts a
// dot in front of the found letters when none is there.
QString repairExtension(const QString& name);

// The name field's text after Init: the raw proposal without any blank,
// extension repaired.
QString proposedName(const QString& path, const QDateTime& now);

// "<code>_<name>", or the name alone when the position has no code.
QString withTypeCode(int position, const QString& name);

// "<folder>/<name>", both trimmed. Only the last path component of the name
// counts, so that a typed name can never lead out of the chosen folder.
QString outputPath(const QString& folder, const QString& name);

} // namespace NameProposal
