#pragma once

#include <QString>

namespace ProcessList {

// Number of running processes (all users) whose program file is named
// `programName`, compared without regard to case; 0 when /proc cannot be read.
int count(const QString& programName);
// The same, counting only processes of other users than this one.
int countOfOtherUsers(const QString& programName);
// The file name of the running program, without its folder.
QString ownProgramName();

} // namespace ProcessList
