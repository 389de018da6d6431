#pragma once

#include <QLoggingCategory>
#include <QString>

// The per-user log that support reads: every line of a "sigilla.*" category
// goes to one file, owner-only, that never grows past MaxBytes before it is
// moved to "<file>.1" (the older ".1" goes). Info and above are on; debug
// lines come with QT_LOGGING_RULES="sigilla.*.debug=true". Lines never hold
// a passphrase or a password.
Q_DECLARE_LOGGING_CATEGORY(lcGpg)      // "sigilla.gpg": each gpg run
Q_DECLARE_LOGGING_CATEGORY(lcUpload)   // "sigilla.upload": each upload
Q_DECLARE_LOGGING_CATEGORY(lcSettings) // "sigilla.settings": each settings error
Q_DECLARE_LOGGING_CATEGORY(lcPrint)    // "sigilla.print": printing that could not start
Q_DECLARE_LOGGING_CATEGORY(lcStart)    // "sigilla.start": a start that ended at once
Q_DECLARE_LOGGING_CATEGORY(lcFiles)    // "sigilla.files": documents decrypted and opened

namespace Log {

inline constexpr qint64 MaxBytes = 1024 * 1024;

// $XDG_STATE_HOME/sigilla/sigilla.log, or ~/.local/state/sigilla/sigilla.log.
QString defaultPath();

// Installs the message handler; messages of other categories go on to the
// handler that was there before. A second call only changes the file.
void install(const QString& path = defaultPath());
// Takes the handler out again (tests).
void uninstall();

} // namespace Log
