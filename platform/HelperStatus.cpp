/*
 * Parses the first line of the helper's status file, a word and a number, into a HelperStatus.
 */
#include "HelperStatus.h"

#include <QFile>
#include <QList>

HelperStatus HelperStatus::read(const QString& path)
{
    QFile file(path);
    // A missing file, like an unknown word, yields kind None: the helper has not reported yet.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> parts = file.readLine().trimmed().split(' ');
    const QByteArray word = parts.value(0);
    const int value = parts.value(1).toInt();
    if (word == "started")
        return {Started, value}; // the terminal's window, 0 when unknown
    if (word == "exit")
        return {Exited, value};
    if (word == "signal")
        return {Signalled, value};
    if (word == "lost")
        return {Lost, value};
    if (word == "notstarted")
        return {NotStarted, value};
    return {};
}
