#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One argument of a command and whether its text form shows it in double
// quotes. The text form is only ever shown or compared; the process receives
// the values themselves, one argument each, never through a shell.
struct CommandArg
{
    QString value;
    bool quoted = false;
};
inline CommandArg plainArg(const QString& value)
{
    return {value, false};
}
inline CommandArg quotedArg(const QString& value)
{
    return {value, true};
}

// A program and its argument list.
class Command
{
public:
    Command() = default;
    Command(QString program, QList<CommandArg> args);

    const QString& program() const { return m_program; }
    QStringList arguments() const;

    // "<program>" <args>: the whole line of a captured run.
    QString text() const;
    // "<program>": the program part of an interactive run.
    QString programText() const;
    // <args>: the parameter part of an interactive run.
    QString parameterText() const;

private:
    QString m_program;
    QList<CommandArg> m_args;
};
