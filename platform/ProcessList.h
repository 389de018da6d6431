#pragma once

#include <QString>

#include <optional>

// The Windows process snapshot (Toolhelp32), where the toolbox finds the
// copies of itself that other users run.
namespace ProcessList {

// Running processes (all users) that are copies of `programFile`: the same
// image path where the process can be opened, else the same file name, all
// without regard to case; 0 when no snapshot can be taken.
int count(const QString& programFile);
// The id of a copy of `programFile` other than this process that started
// before it. A start time that cannot be read counts as earlier: of two
// starts in the same instant, one ends rather than none.
std::optional<qint64> olderCopyOf(const QString& programFile);

// Whether a process started before another: the earlier creation time, and
// within the same time the lower process id.
bool startedBefore(qulonglong time, qint64 pid, qulonglong otherTime, qint64 otherPid);

} // namespace ProcessList
