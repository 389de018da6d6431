#include "PrintQueue.h"

// Windows' spooler takes every job Qt's print engine hands it and reports a
// failure through that engine; there is no print server to ask afterwards.
namespace PrintQueue {

int newestJob(const QString&)
{
    return 0;
}

QString problemAfterPrinting(const QString&, int, bool* error)
{
    if (error)
        *error = false;
    return QString();
}

} // namespace PrintQueue
