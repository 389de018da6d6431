/*
 * arguments() hands the raw values to the process, while the text methods only render them for
 * display, wrapping the program and each quoted argument in double quotes.
 */
#include "Command.h"

namespace {
QString quoteText(const QString& value)
{
    return QLatin1Char('"') + value + QLatin1Char('"');
}
} // namespace

Command::Command(QString program, QList<CommandArg> args)
    : m_program(std::move(program)), m_args(std::move(args))
{
}

QStringList Command::arguments() const
{
    QStringList result;
    result.reserve(m_args.size());
    for (const CommandArg& arg : m_args)
        result.append(arg.value);
    return result;
}

QString Command::programText() const
{
    return quoteText(m_program);
}

QString Command::parameterText() const
{
    QStringList parts;
    parts.reserve(m_args.size());
    for (const CommandArg& arg : m_args)
        parts.append(arg.quoted ? quoteText(arg.value) : arg.value);
    return parts.join(QLatin1Char(' '));
}

QString Command::text() const
{
    const QString parameters = parameterText();
    // With no arguments the line is just the quoted program with no trailing space: gpg with
    // --version and quoted "a b" gives "gpg" --version "a b".
    return parameters.isEmpty() ? programText() : programText() + QLatin1Char(' ') + parameters;
}
