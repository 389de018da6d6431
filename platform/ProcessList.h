#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace ProcessList {

// Number of running processes (all users) whose program file is named
// `programName`, compared without regard to case; 0 when /proc cannot be read.
int count(const QString& programName);
// The same, counting only processes of other users than this one that
// started before this process: of two toolboxes of different users started
// in the same instant, exactly one then finds the other.
int countOfOlderOtherUsers(const QString& programName);

// When a process started, from the text of its /proc/<pid>/stat: clock ticks
// since boot, field 22. Nothing when the text is not such a line.
std::optional<qulonglong> startTicks(const QByteArray& stat);
// Whether a process started before another: the earlier tick, and within
// the same tick the lower process id.
bool startedBefore(qulonglong ticks, qint64 pid, qulonglong otherTicks, qint64 otherPid);
// The file name of the running program, without its folder.
QString ownProgramName();

} // namespace ProcessList
