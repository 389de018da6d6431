/*
 * Builds how a terminal is started: the terminal program (xterm unless overridden), foreground and
 * background colours decoded from a console attribute byte, and the argument list that wraps the
 * command in the exec helper.
 */
#include "Terminal.h"

#include <QCoreApplication>

namespace {
QString& terminalOverride()
{
    static QString value;
    return value;
}

// The console's classic 16-colour table.
constexpr QRgb ConsolePalette[16] = {
    qRgb(0, 0, 0),       qRgb(0, 0, 128),   qRgb(0, 128, 0),   qRgb(0, 128, 128),
    qRgb(128, 0, 0),     qRgb(128, 0, 128), qRgb(128, 128, 0), qRgb(192, 192, 192),
    qRgb(128, 128, 128), qRgb(0, 0, 255),   qRgb(0, 255, 0),   qRgb(0, 255, 255),
    qRgb(255, 0, 0),     qRgb(255, 0, 255), qRgb(255, 255, 0), qRgb(255, 255, 255),
};
} // namespace

namespace Terminal {

QColor consoleColor(int index)
{
    // Masking keeps any index inside the table, e.g. 17 picks entry 1.
    return QColor(ConsolePalette[index & 0x0F]);
}

Colors fromScreenColors(int screenColors)
{
    // E.g. 0x1F: background index 1 (dark blue), text index 15 (white).
    return {consoleColor((screenColors >> 4) & 0x0F), consoleColor(screenColors & 0x0F)};
}

QString terminalProgram()
{
    // An empty override, as after setTerminalProgram(QString()), falls back to xterm.
    return terminalOverride().isEmpty() ? QStringLiteral("xterm") : terminalOverride();
}

void setTerminalProgram(const QString& program)
{
    terminalOverride() = program;
}

QString execHelper()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/sigilla-exec");
}

QStringList terminalArguments(const QString& title, const std::optional<Colors>& colors,
                              const QString& statusFile, const QString& program,
                              const QStringList& args)
{
    // Fixed xterm options: title, font and size, a 100x30 window and 2000 lines of scrollback.
    QStringList result{QStringLiteral("-T"),        title,
                       QStringLiteral("-fa"),       QStringLiteral("DejaVu Sans Mono"),
                       QStringLiteral("-fs"),       QStringLiteral("11"),
                       QStringLiteral("-geometry"), QStringLiteral("100x30"),
                       QStringLiteral("-sl"),       QStringLiteral("2000")};
    if (colors) {
        // The cursor takes the text colour so it stays visible on the chosen background.
        result << QStringLiteral("-bg") << colors->background.name() << QStringLiteral("-fg")
               << colors->text.name() << QStringLiteral("-cr") << colors->text.name();
    }
    // -e comes last because xterm takes everything after it as the command; program and args stay
    // separate arguments, so no shell parses them.
    result << QStringLiteral("-e") << execHelper() << QStringLiteral("--pause-on-failure")
           << statusFile << program << args;
    return result;
}

} // namespace Terminal
