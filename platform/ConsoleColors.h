#pragma once

#include "UserStore.h"

#include <QString>
#include <optional>

// The colour scheme of gpg's terminal, kept in the per-user store under
// "\Console\" + the gpg folder with every "/" replaced by "_" + "_gpg",
// value "ScreenColors". On Windows the store is the registry and the key the
// one the console itself reads for a window titled with gpg's path:
// "\Console\" + the folder with every "\" replaced by "_" + "_gpg.exe".
namespace ConsoleColors {

inline constexpr int GpgConsoleScheme = 252; // white background, light red text

QString keyPath(const QString& gpgDir);
#ifdef Q_OS_WIN
// The title of the console that runs `program`: the full path of its
// program file, as Windows gives a console started from it.
QString consoleTitle(const QString& program);
#endif
std::optional<int> screenColors(const QString& gpgDir);

// Sets the scheme for the lifetime of the object and puts back what was
// there before, or no value when there was none.
class Override
{
public:
    Override(const QString& gpgDir, int screenColors);
    ~Override();
    Override(const Override&) = delete;
    Override& operator=(const Override&) = delete;

private:
    QString m_key;
    bool m_opened = false;
    std::optional<UserStore::Value> m_saved;
};

} // namespace ConsoleColors
