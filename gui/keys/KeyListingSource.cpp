/*
 * Brings the public or secret key listing and reports it through listed(). list() records the gpg
 * settings and kind, then start() drops anything under way. It then either answers at once from a
 * kept listing, asks KeptListings for a request, or, without KeptListings, runs gpg directly.
 * answer() clears both job pointers, reports, and replays a keyring change that arrived while the
 * listing ran.
 */
#include "KeyListingSource.h"

#include "CommandRunner.h"
#include "KeptListings.h"
#include "KeyListing.h"

namespace {
KeptListings::Kind kindOf(bool secret)
{
    return secret ? KeptListings::Kind::SecretKeys : KeptListings::Kind::PublicKeys;
}
} // namespace

std::optional<QStringList> KeyListingSource::keptRows(const GpgCommands& gpg, bool secret)
{
    KeptListings* kept = KeptListings::instance();
    // Without a KeptListings instance only a run of gpg can tell, so the answer is empty.
    return kept ? kept->current(gpg, kindOf(secret)) : std::nullopt;
}

void KeyListingSource::list(const GpgCommands& gpg, bool secret)
{
    const QString command = (secret ? gpg.listSecretKeys() : gpg.listPublicKeys()).text();
    // The same command text already under way is joined rather than restarted; another kind or
    // home directory replaces it.
    if (isPending() && m_command == command)
        return;
    m_gpg = gpg;
    m_secret = secret;
    m_command = command;
    start(false);
}

void KeyListingSource::stop()
{
    drop();
    // With no settings kept, followKeyringChange() returns early, so later keyring changes bring
    // nothing.
    m_gpg.reset();
    m_changedMeanwhile = false;
}

bool KeyListingSource::isPending() const
{
    return (m_run && m_run->isRunning()) || (m_request && m_request->isRunning());
}

void KeyListingSource::drop()
{
    // Read before the jobs go, so pendingChanged(false) is sent only when something was actually
    // running.
    const bool pending = isPending();
    delete m_run;
    m_run = nullptr;
    delete m_request;
    m_request = nullptr;
    if (pending)
        Q_EMIT pendingChanged(false);
}

void KeyListingSource::start(bool afterChange)
{
    drop();
    const GpgCommands& gpg = *m_gpg;
    // Missing keyring files leave nothing pending and send no answer.
    if (!KeyListing::keyringFilesPresent(gpg.homeDir()))
        return;
    if (KeptListings* kept = KeptListings::instance()) {
        // Connected once per instance; the QPointer empties if that instance goes, so a new one
        // gets its own connection.
        if (m_watched != kept) {
            m_watched = kept;
            connect(kept, &KeptListings::keyringChanged, this,
                    &KeyListingSource::followKeyringChange);
        }
        if (!kept->follows(gpg))
            kept->follow(gpg);
        if (const std::optional<QStringList> lines = kept->current(gpg, kindOf(m_secret))) {
            // Answered inside this call with exit code 0, and returned before
            // pendingChanged(true), so no pending state is ever shown.
            answer({RunResult::End::Exited, 0, *lines}, afterChange, true);
            return;
        }
        m_request = kept->request(gpg, kindOf(m_secret), this);
        connect(
            m_request, &ListingRequest::finished, this,
            [this, afterChange](const RunResult& result) { answer(result, afterChange, false); });
    } else {
        const Command command = m_secret ? gpg.listSecretKeys() : gpg.listPublicKeys();
        m_run = Runner::current().start(
            JobSpec::captured(command, {CommandRunner::QuickTimeoutMs, 0}), this);
        connect(m_run, &Job::finished, this, [this, afterChange](const RunResult& result) {
            answer(result, afterChange, false);
        });
    }
    Q_EMIT pendingChanged(true);
}

void KeyListingSource::answer(const RunResult& result, bool afterChange, bool atOnce)
{
    // answer() runs from the job's own finished signal, so the job is deleted later, not here.
    if (m_run)
        m_run->deleteLater();
    if (m_request)
        m_request->deleteLater();
    m_run = nullptr;
    m_request = nullptr;
    if (!atOnce)
        Q_EMIT pendingChanged(false);
    if (afterChange)
        m_followedState = KeptListings::stateOf(*m_gpg);
    Q_EMIT listed({result, m_secret, afterChange, atOnce});
    if (m_changedMeanwhile) {
        m_changedMeanwhile = false;
        followKeyringChange();
    }
}

void KeyListingSource::followKeyringChange()
{
    KeptListings* kept = KeptListings::instance();
    if (!m_gpg || !kept || !kept->follows(*m_gpg))
        return;
    // What gpg prints meanwhile may be from before the change.
    if (isPending()) {
        m_changedMeanwhile = true;
        return;
    }
    const QByteArray state = KeptListings::stateOf(*m_gpg);
    // An empty state never counts as unchanged, so it always lists again.
    if (!state.isEmpty() && state == m_followedState)
        return;
    start(true);
}
