#pragma once

#include <QString>

// Where the installation and the user's data live. The program reads both
// through here so that tests can point them at temporary folders.
namespace Paths {

// Folder of the running program, where inst.ini lies.
QString programDir();
// The user's configuration folder (XDG config home; on Windows the roaming
// application data, %APPDATA%); gnu.ini lies in appDataDir() + "/gnupg".
QString appDataDir();

QString instIniPath(); // programDir()/inst.ini
QString gnupgDir();    // appDataDir()/gnupg
QString gnuIniPath();  // appDataDir()/gnupg/gnu.ini

// Makes `path` with every missing folder above it, each owner-only (as the
// program's own folders are); true when it is a folder afterwards.
bool makeOwnerOnlyFolder(const QString& path);

// Test hooks: an empty text restores the platform's answer.
void setProgramDir(const QString& dir);
void setAppDataDir(const QString& dir);

} // namespace Paths
