#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace ProcessList {

// Number of running processes (all users) whose program file is named
// `programName`, compared without regard to case; 0 when the processes
// cannot be listed (/proc, or the Windows process snapshot).
int count(const QString& programName);
// The same, counting only processes of other users than this one that
// started before this process: of two toolboxes of different users started
// in the same instant, exactly one then finds the other. On Windows, where
// the snapshot does not tell users apart, every other process of that name
// that started before this one counts: one toolbox per computer.
int countOfOlderOtherUsers(const QString& programName);

#ifndef Q_OS_WIN
// When a process started, from the text of its /proc/<pid>/stat: clock ticks
// since boot, field 22. Nothing when the text is not such a line.
std::optional<qulonglong> startTicks(const QByteArray& stat);
#endif
// Whether a process started before another: the earlier tick (on Windows
// the earlier creation time), and within the same tick the lower process id.
bool startedBefore(qulonglong ticks, qint64 pid, qulonglong otherTicks, qint64 otherPid);
// The file name of the running program, without its folder.
QString ownProgramName();

} // namespace ProcessList
