#pragma once

#include <QString>

class QWidget;

// The keyring backup and restore as the user goes through them: folder
// choice, a question per file that would be replaced, the result.
namespace KeyringBackupFlow {

void backUp(QWidget* parent, const QString& homeDir);
void restore(QWidget* parent, const QString& homeDir);

} // namespace KeyringBackupFlow
