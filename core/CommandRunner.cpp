#include "CommandRunner.h"

#include <QProcess>
#include <QProcessEnvironment>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <locale.h>
#include <unistd.h>
#endif

namespace {

constexpr int DefaultTimeoutMs = 5 * 60 * 1000;

int& timeoutOverride()
{
    static int value = 0;
    return value;
}

#ifndef Q_OS_WIN
// Whether the process's environment is still the one recorded.
bool environMatches(const QByteArrayList& recorded)
{
    qsizetype index = 0;
    for (char** entry = environ; *entry; ++entry, ++index) {
        if (index >= recorded.size() || recorded.at(index) != *entry)
            return false;
    }
    return index == recorded.size();
}
#endif

} // namespace

#ifndef Q_OS_WIN
void CommandRunner::prepareCapturedChild()
{
    ::setsid();
    // Only a help: a pipe that stays small still works, with gpg waiting.
    ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, CapturedPipeBytes);
}
#endif

QString CommandRunner::decodeOutput(const QByteArray& output)
{
#ifdef Q_OS_WIN
    // gpg 1.4 for Windows is built without iconv: it writes Latin-1.
    return QString::fromLatin1(output);
#else
    // Invalid UTF-8 from a foreign gpg is shown with replacement characters.
    return QString::fromUtf8(output);
#endif
}

QStringList CommandRunner::splitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < size && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < size)
        lines.append(text.mid(start));
    return lines;
}

#ifndef Q_OS_WIN
namespace {

bool isUtf8Locale(const QString& locale)
{
    const QString lower = locale.toLower();
    return lower.contains(QLatin1String("utf-8")) || lower.contains(QLatin1String("utf8"));
}

bool isInstalledLocale(const QString& name)
{
    if (name.isEmpty())
        return true;
    const locale_t locale = ::newlocale(LC_ALL_MASK, name.toLocal8Bit().constData(), locale_t(0));
    if (!locale)
        return false;
    ::freelocale(locale);
    return true;
}

QString valueOf(const QStringList& environment, const QString& name)
{
    const QString prefix = name + QLatin1Char('=');
    for (const QString& entry : environment) {
        if (entry.startsWith(prefix))
            return entry.mid(prefix.size());
    }
    return QString();
}

} // namespace
#endif

namespace CommandRunner {

int defaultTimeoutMs()
{
    return timeoutOverride() > 0 ? timeoutOverride() : DefaultTimeoutMs;
}

void setDefaultTimeoutMs(int ms)
{
    timeoutOverride() = ms;
}

QString timeoutLine(int ms)
{
    const int seconds = (ms + 999) / 1000;
    if (seconds % 60 == 0)
        return QStringLiteral(
                   "Das Programm hat nach %1 Minuten nicht geantwortet und wurde beendet.")
            .arg(seconds / 60);
    return QStringLiteral("Das Programm hat nach %1 Sekunden nicht geantwortet und wurde beendet.")
        .arg(seconds);
}

QString outputLimitLine()
{
    return QStringLiteral("Das Programm hat zu viele Daten ausgegeben und wurde beendet.");
}

QStringList utf8Environment(const QStringList& environment)
{
#ifdef Q_OS_WIN
    // No locales there: gpg's character set is its own (see decodeOutput).
    return environment;
#else
    // gpg1 prints user IDs and messages in the charset of LC_CTYPE. Only the
    // character type changes; whatever chose the message language still does.
    const QString all = valueOf(environment, QStringLiteral("LC_ALL"));
    const QString ctype = !all.isEmpty() ? all
                          : !valueOf(environment, QStringLiteral("LC_CTYPE")).isEmpty()
                              ? valueOf(environment, QStringLiteral("LC_CTYPE"))
                              : valueOf(environment, QStringLiteral("LANG"));
    if (isUtf8Locale(ctype) && isInstalledLocale(ctype))
        return environment;

    // LC_ALL chose every category; without it the others keep that choice.
    const QStringList categories{QStringLiteral("LC_MESSAGES"), QStringLiteral("LC_COLLATE"),
                                 QStringLiteral("LC_NUMERIC"), QStringLiteral("LC_TIME"),
                                 QStringLiteral("LC_MONETARY")};
    QStringList result;
    for (const QString& entry : environment) {
        const QString name = entry.section(QLatin1Char('='), 0, 0);
        if (name == QLatin1String("LC_ALL") || name == QLatin1String("LC_CTYPE") ||
            (!all.isEmpty() && categories.contains(name)))
            continue;
        // One locale that is not installed makes the C library ignore all
        // of them, the character type included.
        if ((name == QLatin1String("LANG") || name.startsWith(QLatin1String("LC_"))) &&
            !isInstalledLocale(entry.section(QLatin1Char('='), 1)))
            continue;
        result.append(entry);
    }
    if (!all.isEmpty() && isInstalledLocale(all)) {
        for (const QString& name : categories)
            result.append(name + QLatin1Char('=') + all);
    }
    result.append(QStringLiteral("LC_CTYPE=C.UTF-8"));
    return result;
#endif
}

namespace {
struct CapturedEnvironment
{
    QProcessEnvironment environment;
    QByteArray text;
};

const CapturedEnvironment& captured()
{
    // Checking which locales are installed costs more than the rest of a
    // fingerprint run's set-up; so does turning a list into an environment.
    static CapturedEnvironment captured;
#ifdef Q_OS_WIN
    // The wide environment is the true one there, and nothing is costly.
    static QStringList seen;
    const QStringList now = QProcess::systemEnvironment();
    if (now != seen || captured.environment.isEmpty()) {
        seen = now;
#else
    static QByteArrayList seen;
    if (!environMatches(seen) || captured.environment.isEmpty()) {
        seen.clear();
        for (char** entry = environ; *entry; ++entry)
            seen.append(QByteArray(*entry));
#endif
        captured.environment = QProcessEnvironment();
        for (const QString& entry : utf8Environment(QProcess::systemEnvironment())) {
            const qsizetype equals = entry.indexOf(QLatin1Char('='), 1);
            if (equals > 0)
                captured.environment.insert(entry.left(equals), entry.mid(equals + 1));
        }
        captured.text = captured.environment.toStringList().join(QLatin1Char('\0')).toUtf8();
    }
    return captured;
}
} // namespace

QProcessEnvironment capturedEnvironment()
{
    return captured().environment;
}

QByteArray capturedEnvironmentText()
{
    return captured().text;
}

} // namespace CommandRunner
