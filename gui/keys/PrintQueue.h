#pragma once

#include <QString>

// What the print server says about a queue, asked right after a job was
// handed over: Qt's print engine drops the server's refusal, so a job the
// queue rejected would otherwise vanish without a word. libcups is opened
// when first asked, like libcurl, not at start-up.
namespace PrintQueue {

// The highest job number of this user on `queue` (0 when none or the
// server cannot be asked); taken before printing.
int newestJob(const QString& queue);

// After printing: the German message for the user when the job did not
// reach the queue or cannot be printed now, empty when all is well or the
// server cannot be asked. `error` tells whether it is a failure (shown as
// an error) or only a notice.
QString problemAfterPrinting(const QString& queue, int newestJobBefore, bool* error);

} // namespace PrintQueue
