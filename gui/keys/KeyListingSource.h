#pragma once

#include "GpgCommands.h"
#include "Job.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <optional>

class KeptListings;
class ListingRequest;

// Where the key window's rows come from: what gpg prints for a listing of
// the public or the secret keys now. A kept listing (KeptListings) tells it
// at once when it can; otherwise gpg runs, joining a background run of the
// same listing for the same files. Until stop(), a change of the keyring's
// files by another hand brings the listing again.
class KeyListingSource : public QObject
{
    Q_OBJECT

public:
    struct Listing
    {
        RunResult result;
        bool secret = false;
        // The keyring changed while the window was open: the rows replace
        // those of the same list.
        bool afterChange = false;
        // Told by a kept listing while it was being asked for.
        bool atOnce = false;
    };

    using QObject::QObject;

    // What a kept listing tells now; nothing when only a run of gpg can.
    static std::optional<QStringList> keptRows(const GpgCommands& gpg, bool secret);

    // Asks for the listing; listed() answers, within this call when a kept
    // listing tells it. A request for the listing under way joins it,
    // another one replaces it. Nothing answers while a keyring file is
    // missing.
    void list(const GpgCommands& gpg, bool secret);
    // Drops what is under way with its result, and follows no more changes.
    void stop();
    bool isPending() const;

Q_SIGNALS:
    void listed(const KeyListingSource::Listing& listing);
    void pendingChanged(bool pending);

private:
    void start(bool afterChange);
    void answer(const RunResult& result, bool afterChange, bool atOnce);
    void drop();
    void followKeyringChange();

    std::optional<GpgCommands> m_gpg;
    bool m_secret = false;
    QString m_command;
    Job* m_run = nullptr;
    ListingRequest* m_request = nullptr;
    QPointer<KeptListings> m_watched;
    // The keyring changed while a listing was under way: it is listed again
    // once that one is through.
    bool m_changedMeanwhile = false;
    // The files' state when the rows were last listed after a change: gpg's
    // own writes during that listing (a trust check) ask for no other.
    QByteArray m_followedState;
};
