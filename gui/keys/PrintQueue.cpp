/*
 * Asks CUPS, whose library is resolved at first use through LateLibrary, about a print queue
 * around the handing over of a job. newestJob records this user's highest job id before printing;
 * problemAfterPrinting compares the newest id afterwards with it and turns job state and queue
 * state into a German message and an error flag. When libcups or any of its five entries cannot be
 * found, newestJob gives 0 and problemAfterPrinting an empty message.
 */
#include "PrintQueue.h"

#include "LateLibrary.h"

#include <cups/cups.h>

namespace {

// loaded() is true only when every entry resolved; each caller checks it before calling any of
// them.
struct Cups
{
    decltype(&::cupsGetNamedDest) getNamedDest = nullptr;
    decltype(&::cupsGetOption) getOption = nullptr;
    decltype(&::cupsFreeDests) freeDests = nullptr;
    decltype(&::cupsGetJobs2) getJobs = nullptr;
    decltype(&::cupsFreeJobs) freeJobs = nullptr;

    bool loaded() const { return getNamedDest && getOption && freeDests && getJobs && freeJobs; }
};

const Cups& cups()
{
    // A function-local static, so the library is opened and its entries resolved once, at the
    // first query, and stay for the rest of the program.
    static const Cups library = [] {
        static LateLibrary libcups(QStringLiteral("libcups.so.2"));
        Cups c;
        c.getNamedDest = libcups.entry<decltype(c.getNamedDest)>("cupsGetNamedDest");
        c.getOption = libcups.entry<decltype(c.getOption)>("cupsGetOption");
        c.freeDests = libcups.entry<decltype(c.freeDests)>("cupsFreeDests");
        c.getJobs = libcups.entry<decltype(c.getJobs)>("cupsGetJobs2");
        c.freeJobs = libcups.entry<decltype(c.freeJobs)>("cupsFreeJobs");
        return c;
    }();
    return library;
}

struct Job
{
    int id = 0;
    ipp_jstate_t state = IPP_JSTATE_PENDING;
};

Job newest(const QString& queue)
{
    Job found;
    const Cups& c = cups();
    if (!c.loaded())
        return found;
    cups_job_t* jobs = nullptr;
    const QByteArray name = queue.toUtf8();
    // The 1 restricts the list to this user's jobs; CUPS_WHICHJOBS_ALL includes finished ones, so
    // a job that already completed still counts. A negative count on failure skips the loop.
    const int count = c.getJobs(CUPS_HTTP_DEFAULT, &jobs, name.constData(), 1, CUPS_WHICHJOBS_ALL);
    for (int i = 0; i < count; ++i) {
        // Keeps the highest id with its state: jobs 12, 15, 14 give 15; with none, id 0 and state
        // pending remain.
        if (jobs[i].id > found.id)
            found = {jobs[i].id, jobs[i].state};
    }
    if (jobs)
        c.freeJobs(count, jobs);
    return found;
}

struct QueueState
{
    bool known = false;
    // Defaults for an unknown queue: accepting and not stopped, so no refusal or stop message can
    // come from it.
    bool accepting = true;
    bool stopped = false;
};

QueueState stateOf(const QString& queue)
{
    QueueState state;
    const Cups& c = cups();
    if (!c.loaded())
        return state;
    const QByteArray name = queue.toUtf8();
    cups_dest_t* dest = c.getNamedDest(CUPS_HTTP_DEFAULT, name.constData(), nullptr);
    if (!dest)
        return state;
    state.known = true;
    const char* accepting =
        c.getOption("printer-is-accepting-jobs", dest->num_options, dest->options);
    // A missing option counts as accepting; only the exact text "false" counts as refusing.
    state.accepting = !accepting || qstrcmp(accepting, "false") != 0;
    const char* printerState = c.getOption("printer-state", dest->num_options, dest->options);
    // Stopped only when the option is present and reads exactly "5".
    state.stopped = printerState && qstrcmp(printerState, "5") == 0;
    c.freeDests(1, dest);
    return state;
}

} // namespace

namespace PrintQueue {

int newestJob(const QString& queue)
{
    return newest(queue).id;
}

QString problemAfterPrinting(const QString& queue, int newestJobBefore, bool* error)
{
    *error = true;
    if (!cups().loaded() || queue.isEmpty())
        return QString();
    const QueueState state = stateOf(queue);
    const Job job = newest(queue);
    // No job newer than the one taken before means the job never reached the queue: before 15,
    // newest still 15. The refusal wording needs the server to know the queue and report it not
    // accepting.
    if (job.id <= newestJobBefore) {
        if (state.known && !state.accepting)
            return QStringLiteral("Der Drucker %1 nimmt keine Druckaufträge an. "
                                  "Der Fingerabdruck wurde nicht gedruckt.")
                .arg(queue);
        return QStringLiteral("Der Fingerabdruck konnte nicht an den Drucker %1 übergeben "
                              "werden und wurde nicht gedruckt.")
            .arg(queue);
    }
    // The job reached the queue but ended aborted or canceled there.
    if (job.state == IPP_JSTATE_ABORTED || job.state == IPP_JSTATE_CANCELED)
        return QStringLiteral("Der Druckauftrag für den Fingerabdruck ist am Drucker %1 "
                              "fehlgeschlagen.")
            .arg(queue);
    // The job waits on a stopped printer: only a notice, so the flag turns false.
    if (state.stopped) {
        *error = false;
        return QStringLiteral("Der Drucker %1 ist angehalten. Der Fingerabdruck wird erst "
                              "gedruckt, wenn der Drucker wieder freigegeben ist.")
            .arg(queue);
    }
    return QString();
}

} // namespace PrintQueue
