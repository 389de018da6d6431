#pragma once

#include "UserStore.h"

#include <QString>
#include <optional>

// The colour scheme of gpg's terminal, kept in the per-user store under
// "\Console\" + the gpg folder with every "/" replaced by "_" + "_gpg",
// value "ScreenColors".
namespace ConsoleColors {

inline constexpr int GpgConsoleScheme = 252; // white background, light red text

QString keyPath(const QString& gpgDir);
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
