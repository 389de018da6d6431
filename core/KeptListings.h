#pragma once

#include "GpgCommands.h"
#include "Job.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <optional>

class Job;
class QFileSystemWatcher;
class QTimer;

// A listing asked for while gpg runs it; finished() brings gpg's result.
// Deleting the request drops the result, not the run.
class ListingRequest : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    bool isRunning() const { return m_running; }

Q_SIGNALS:
    void finished(const RunResult& result);

private:
    friend class KeptListings;
    bool m_running = true;
};

// gpg's listings of a keyring, each kept with the state of everything its
// output depends on: the keyring, trust and option files, the gpg program,
// the environment and the date. A kept listing is handed out only while
// that state is unchanged, so it reads exactly as a run of gpg now would;
// otherwise gpg runs. Followed keyrings are listed again in the background
// whenever their files change, so the key window finds them ready. gpg runs
// through the runner a test installs, else as a captured child job.
class KeptListings : public QObject
{
    Q_OBJECT

public:
    enum class Kind
    {
        PublicKeys,  // --list-keys
        SecretKeys,  // --list-secret-keys
        Fingerprints // --fingerprint, every key: the fingerprint on hover
    };

    explicit KeptListings(QObject* parent = nullptr);
    ~KeptListings() override;

    // The program's own, or null where nothing is kept (tests of windows).
    static KeptListings* instance();
    static void setInstance(KeptListings* listings);

    // Lists `gpg`'s keyrings in the background now and after each change
    // of their files; a keyring followed before is no longer watched.
    void follow(const GpgCommands& gpg);
    bool follows(const GpgCommands& gpg) const;

    // What gpg prints for the listing now, when a kept listing can tell.
    std::optional<QStringList> current(const GpgCommands& gpg, Kind kind) const;
    // What `gpg --fingerprint key` prints now, cut from the kept listing of
    // every key's fingerprint; nothing when that cannot tell it exactly.
    std::optional<QStringList> fingerprint(const GpgCommands& gpg, const QString& key) const;

    // Runs the listing, or joins the run of it under way for the files as
    // they are now, and keeps what it printed.
    ListingRequest* request(const GpgCommands& gpg, Kind kind, QObject* parent);
    // Whether gpg is listing, in the background or on request.
    bool isListing() const { return !m_running.isEmpty(); }

    // Everything besides the command line that gpg's listing output depends
    // on, as it is now. Empty when a listing must not be kept at all: a
    // trust database check is due (gpg would run it and say so), or an
    // option file names further keyrings.
    static QByteArray stateOf(const GpgCommands& gpg);
    // The blocks of a --fingerprint listing that --fingerprint `key` prints,
    // the key ID being the short ID of a primary key or a subkey.
    static std::optional<QStringList> fingerprintOf(const QStringList& listing, const QString& key);

Q_SIGNALS:
    // A run of `kind` has ended, kept or not.
    void listed(KeptListings::Kind kind);
    // The followed keyring's files have changed, by whatever hand; its
    // listings are being made again.
    void keyringChanged();

private:
    struct Kept
    {
        QByteArray state;
        QStringList lines;
    };
    struct Running
    {
        Job* run = nullptr;
        QByteArray state;
        Kind kind = Kind::PublicKeys;
        bool background = false;
        QList<QPointer<ListingRequest>> waiting;
    };

    static Command commandFor(const GpgCommands& gpg, Kind kind);
    void startRun(const GpgCommands& gpg, Kind kind, const QByteArray& state, bool background);
    void runEnded(const GpgCommands& gpg, const QString& command, const RunResult& result);
    void refresh();
    void watchFiles();

    QHash<QString, Kept> m_kept;       // by command line
    QHash<QString, Running> m_running; // by command line
    // Background runs: the state each listing was last tried at, and how
    // many runs in a row could not be kept (gpg changing its own files).
    QHash<QString, QByteArray> m_tried;
    QHash<QString, int> m_unkept;
    std::optional<GpgCommands> m_followed;
    QFileSystemWatcher* m_watcher = nullptr;
    QTimer* m_settle = nullptr;
};
