#pragma once

#include <QString>

class QApplication;

namespace Startup {

inline const QString StyleName = QStringLiteral("Windows10");

// German texts for Qt's own dialogs and buttons, German number and date forms.
void installGermanTranslations(QApplication& app);
// The program's look; tells the user when it is missing.
void applyLook(QApplication& app);
// SIGTERM, SIGINT and SIGHUP (a session that ends) end the program at any
// moment through endNow(); on Windows the end of the session does.
void endCleanlyOnSignals();
// Ends the running children, removes the key generation's parameter file
// and quits, asking nothing.
void endNow();
// A key generation that was killed leaves its parameter file, passphrase
// included, in the home directory; it goes at the next start.
void removeStaleParameterFile();
// A write killed half-way leaves the new file beside its target (a copy of
// the secret keyring, say); those in the folders the program writes to go,
// and a gnu.ini that others could read is made the user's own again.
void tidyUserFiles();

// Why a start ends while another user's toolbox runs; `user` may be empty
// when it cannot be told.
QString otherUsersToolboxText(const QString& user);

} // namespace Startup
