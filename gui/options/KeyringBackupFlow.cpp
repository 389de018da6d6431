#include "KeyringBackupFlow.h"

namespace KeyringBackupFlow {

// Arrives with the options window.
void backUp(QWidget* /*parent*/, const QString& /*homeDir*/) {}
void restore(QWidget* /*parent*/, const QString& /*homeDir*/) {}

} // namespace KeyringBackupFlow
