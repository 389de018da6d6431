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
        NotStarted
    } kind = None;
    int value = 0;

    bool ended() const { return kind == Exited || kind == Signalled || kind == NotStarted; }

    static HelperStatus read(const QString& path);
};
