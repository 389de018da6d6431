/*
 * Builds the text shown when the desktop could not open a file or folder. The text has the fixed
 * message, then the path in native separators, then a third line with the reason when reason() can
 * tell one from the run's outcome. An opener that never started, or that ended any way other than
 * a normal exit, settles the reason before any exit code is looked at.
 */
#include "OpenFailure.h"

#include "CommandRunner.h"

#include <QDir>
#include <QFileInfo>

namespace OpenFailure {

namespace {

// xdg-open's statuses, which the Windows runner answers as well.
constexpr int PathMissing = 2;
constexpr int NoProgram = 3;

QString reason(const QString& path, Target target, const RunResult& opening)
{
    const bool folder = target == Target::Folder;
    if (!opening.started())
        return QStringLiteral("Es ist kein Programm zum Öffnen eingerichtet.");
    if (opening.end != RunResult::End::Exited)
        return QString();
    // A missing path wins over the exit code, so exit code 3 for a path deleted meanwhile still
    // reads as missing. Exit code 4 with the path present gives no reason line.
    if (opening.exitCode == PathMissing || !QFileInfo::exists(path))
        return folder ? QStringLiteral("Der Ordner existiert nicht.")
                      : QStringLiteral("Die Datei existiert nicht.");
    if (opening.exitCode == NoProgram)
        return folder ? QStringLiteral("Es ist kein Programm eingerichtet, das Ordner anzeigt.")
                      : QStringLiteral("Für diesen Dateityp ist kein Programm eingerichtet.");
    return QString();
}

} // namespace

QString message(const QString& path, Target target, const RunResult& opening)
{
    QString text = Message + QLatin1Char('\n') + QDir::toNativeSeparators(path);
    const QString why = reason(path, target, opening);
    if (!why.isEmpty())
        text += QLatin1Char('\n') + why;
    return text;
}

} // namespace OpenFailure
