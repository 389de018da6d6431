#pragma once

#include <QString>

struct RunResult;

// What the user is told when the desktop could not open a file or folder.
namespace OpenFailure {

inline const QString Message = QStringLiteral("Beim öffnen ist ein Fehler aufgetreten");

enum class Target
{
    File,
    Folder
};

// The message, the path it concerns and, where the opener said why, the
// reason: the path is missing, or no program is set up for it.
QString message(const QString& path, Target target, const RunResult& opening);

} // namespace OpenFailure
