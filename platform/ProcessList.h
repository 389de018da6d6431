#pragma once

#include <QString>

namespace ProcessList {

// Number of running processes (all users) whose program file is named
// `programName`, compared without regard to case; 0 when /proc cannot be read.
int count(const QString& programName);

} // namespace ProcessList
