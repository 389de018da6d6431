#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>

// The few file operations whose system calls differ between POSIX and
// Windows; one implementation of each is built. A failing call leaves the
// system's own reason in `error` when given. Windows takes every path as
// UTF-16, never through the ANSI code page. Unix permission modes mean
// nothing there (the user's profile folders are private by their access
// lists) and are ignored.
namespace NativeFile {

// An open file: a descriptor on POSIX, a HANDLE on Windows.
using Handle = qintptr;
inline constexpr Handle NoHandle = -1;

// Creates "<target><marker>XXXXXX", a file that did not exist before, for
// writing; `tempPath` gets its name. `mode` as in writeFileAtomically.
Handle createTemp(const QString& target, const char* marker, std::optional<unsigned> mode,
                  QString* tempPath, QString* error);
// Opens a regular file (a link is followed) and nothing else: a named pipe
// or a device is refused before it is opened, and the opening itself never
// waits on one that took the path's place meanwhile. `notRegular` (when
// given) tells that refusal apart from the system's.
Handle openForReading(const QString& path, QString* error, bool* notRegular = nullptr);
// Opens for appending, created owner-only; only a regular file of this user
// that is itself in the path's place, never one behind a link.
Handle openForAppending(const QString& path);

// Bytes read, 0 at the end, -1 on failure.
qint64 read(Handle file, char* data, qint64 size, QString* error);
bool writeAll(Handle file, const char* data, qint64 size, QString* error);
// The data is on disk.
bool sync(Handle file, QString* error);
bool close(Handle file, QString* error = nullptr);
// -1 when unknown.
qint64 size(Handle file);

// Puts `from` in the place of `to`, replacing whatever file (or link) is
// there, in one step.
bool renameOver(const QString& from, const QString& to, QString* error);
bool remove(const QString& path);
// Puts a file that another program wrote on disk.
bool syncFile(const QString& path, QString* error);
// Makes the renames in `folder` reach the disk where the system needs that.
void syncFolder(const QString& folder);

// A regular file of this user standing in the path's place itself.
bool isOwnRegularFile(const QString& path);
// Identity, size, type and modification and change times of what the path
// names (links followed), as a line that changes whenever any of them
// does; "-\n" when nothing is there.
QByteArray stateLine(const QString& path);
// Whether this user may replace the file: write in its folder and, when it
// exists, write the file itself.
bool canReplace(const QString& path);

} // namespace NativeFile
