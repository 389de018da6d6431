#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <optional>

// How a visible terminal is started for an interactive run. xterm by
// default; the program runs under the small helper "sigilla-exec", which
// hands its exit status back through a file (xterm itself always exits 0).
namespace Terminal {

struct Colors
{
    QColor background;
    QColor text;
};

// The console's 16-colour table, indexed 0..15.
QColor consoleColor(int index);
// "ScreenColors": low four bits the text, next four the background.
Colors fromScreenColors(int screenColors);

QString terminalProgram(); // "xterm" unless set
void setTerminalProgram(const QString& program);
QString execHelper(); // beside the running program

// The terminal's argument list: title, colours, then the helper running
// `program` with `args`, writing its status to `statusFile`.
QStringList terminalArguments(const QString& title, const std::optional<Colors>& colors,
                              const QString& statusFile, const QString& program,
                              const QStringList& args);

} // namespace Terminal
