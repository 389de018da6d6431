/*
 * Reads and temporarily replaces gpg's console colour value in the per-user store. keyPath derives
 * the key from the gpg folder, and screenColors reads it. Override sets a value, then on
 * destruction restores the saved one or removes it.
 */
#include "ConsoleColors.h"

#include "UserStore.h"

#ifdef Q_OS_WIN
#include <QDir>
#endif

namespace {
const QString ScreenColorsName = QStringLiteral("ScreenColors");
}

namespace ConsoleColors {

#ifdef Q_OS_WIN
QString consoleTitle(const QString& program)
{
    QString title = QDir::toNativeSeparators(program);
    // Appended only when missing, case ignored, so "gpg.EXE" stays as given.
    if (!title.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        title += QLatin1String(".exe");
    return title;
}

QString keyPath(const QString& gpgDir)
{
    QString title = consoleTitle(gpgDir + QStringLiteral("/gpg"));
    // For the folder C:\Tools the key becomes \Console\C:_Tools_gpg.exe.
    return QStringLiteral("\\Console\\") + title.replace(QLatin1Char('\\'), QLatin1Char('_'));
}
#else
QString keyPath(const QString& gpgDir)
{
    QString program = gpgDir + QStringLiteral("/gpg");
    return QStringLiteral("\\Console\\") + program.replace(QLatin1Char('/'), QLatin1Char('_'));
}
#endif

std::optional<int> screenColors(const QString& gpgDir)
{
    const auto value = UserStore::value(keyPath(gpgDir), ScreenColorsName);
    // A value stored with another type reads as no scheme at all.
    if (!value || value->type != UserStore::Type::Integer)
        return std::nullopt;
    return value->number;
}

Override::Override(const QString& gpgDir, int screenColors) : m_key(keyPath(gpgDir))
{
    m_opened = UserStore::createKey(m_key);
    // Without the key nothing was saved or set, and the destructor leaves the store alone.
    if (!m_opened)
        return;
    m_saved = UserStore::value(m_key, ScreenColorsName);
    UserStore::setInteger(m_key, ScreenColorsName, screenColors);
}

Override::~Override()
{
    if (!m_opened)
        return;
    // Puts back the saved value with its own type, or removes the value when there was none
    // before.
    if (m_saved && m_saved->type == UserStore::Type::Integer)
        UserStore::setInteger(m_key, ScreenColorsName, m_saved->number);
    else if (m_saved)
        UserStore::setString(m_key, ScreenColorsName, m_saved->text, m_saved->type);
    else
        UserStore::removeValue(m_key, ScreenColorsName);
}

} // namespace ConsoleColors
