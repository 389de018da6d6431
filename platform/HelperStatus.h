#pragma once

#include <QString>

// What the helper "sigilla-exec" wrote into its status file.
struct HelperStatus
{
    enum Kind
    {
        None,
        Started,
        Exited,
        Signalled,
        NotStarted,
        Lost // the helper could not learn how the program ended
    } kind = None;
    int value = 0; // exit status, signal, errno; for Started the terminal's window

    bool ended() const
    {
        return kind == Exited || kind == Signalled || kind == NotStarted || kind == Lost;
    }

    static HelperStatus read(const QString& path);
};
