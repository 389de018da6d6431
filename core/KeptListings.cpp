#include "KeptListings.h"

#include "Clock.h"
#include "KeyListing.h"
#include "KeyringBackup.h"
#include "NativeFile.h"
#include "RegularFile.h"

#include <QFile>
#include <QFileSystemWatcher>
#include <QTimer>

#ifdef Q_OS_WIN
#include <QDir>
#else
#include <dirent.h>
#include <sys/stat.h>
#endif

namespace {

KeptListings*& theInstance()
{
    static KeptListings* listings = nullptr;
    return listings;
}

const char* const KeyringFiles[] = {"pubring.gpg", "secring.gpg", "trustdb.gpg"};

// Changes come in bursts (gpg writes a keyring, its backup and the trust
// database); one listing after the last of them is enough.
constexpr int SettleMs = 150;
// A background listing that gpg's own writes keep invalidating is given up
// until the files change by another hand.
constexpr int MaxUnkeptInRow = 3;

// gpg1 reads gpg.conf-<version>, gpg.conf-<major.minor>, ... gpg.conf, and
// the old name "options"; whichever of them exist take part.
QStringList optionFiles(const QString& homeDir)
{
    QStringList names;
#ifdef Q_OS_WIN
    const QStringList found = QDir(homeDir).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : found) {
        if (name.startsWith(QLatin1String("gpg.conf"), Qt::CaseInsensitive) ||
            name.compare(QLatin1String("options"), Qt::CaseInsensitive) == 0)
            names.append(name);
    }
    return names;
#else
    // Read by hand: the names are all that is needed, and a directory
    // iterator's details for every file took a quarter of this check.
    DIR* folder = ::opendir(QFile::encodeName(homeDir).constData());
    if (!folder)
        return names;
    while (const dirent* entry = ::readdir(folder)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (!name.startsWith(QLatin1String("gpg.conf")) && name != QLatin1String("options"))
            continue;
        struct stat st
        {
        };
        const QByteArray path = QFile::encodeName(homeDir + QLatin1Char('/') + name);
        if (::stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode))
            names.append(name);
    }
    ::closedir(folder);
    names.sort();
    return names;
#endif
}

// Options that bring in files the state does not cover.
bool namesOtherFiles(const QString& path, const QByteArray& state)
{
    static QHash<QString, QPair<QByteArray, bool>> known;
    const auto seen = known.constFind(path);
    if (seen != known.constEnd() && seen->first == state)
        return seen->second;
    bool names = false;
    // An options file is a few lines; anything else is not known to be safe.
    constexpr qint64 MaxOptionsBytes = 1024 * 1024;
    const std::optional<QByteArray> content = RegularFile::read(path, MaxOptionsBytes);
    if (!content) {
        names = true;
    } else {
        static const QByteArrayList options{"keyring",       "secret-keyring", "primary-keyring",
                                            "trustdb-name",  "homedir",        "options",
                                            "load-extension"};
        const QList<QByteArray> lines = content->split('\n');
        for (qsizetype i = 0; i < lines.size() && !names; ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const QByteArray word = line.split(' ').first().split('\t').first();
            names = options.contains(word.toLower());
        }
    }
    known.insert(path, {state, names});
    return names;
}

// gpg checks the trust database when the time it set for the next check has
// come, and prints that it does: the version record holds that time.
bool trustCheckDue(const QString& trustdb, qint64 nowSecs)
{
    const std::optional<QByteArray> content =
        RegularFile::read(trustdb, KeyringBackup::MaxKeyringBytes);
    if (!content)
        return false;
    const QByteArray record = content->left(20);
    if (record.size() < 20 || record.at(0) != 1 || !record.mid(1, 3).startsWith("gpg"))
        return true;
    const auto byte = [&record](int i) { return quint32(quint8(record.at(i))); };
    const quint32 nextCheck = byte(16) << 24 | byte(17) << 16 | byte(18) << 8 | byte(19);
    return nextCheck != 0 && nowSecs >= qint64(nextCheck);
}

// A key that expires today reads differently before and after the moment.
bool expiresOn(const QStringList& lines, const QString& day)
{
    // "[verfällt: <day>]", "[expires: <day>]" and the like.
    const QString end = QStringLiteral(": ") + day + QLatin1Char(']');
    for (const QString& line : lines) {
        for (qsizetype at = line.indexOf(end); at >= 0; at = line.indexOf(end, at + 1)) {
            const qsizetype open = line.lastIndexOf(QLatin1Char('['), at);
            if (open >= 0 && line.indexOf(QLatin1Char(']'), open) > at)
                return true;
        }
    }
    return false;
}

// gpg's own remarks (a trust database check, a warning) belong to one run.
bool hasRemarks(const QStringList& lines)
{
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1String("gpg: ")))
            return true;
    }
    return false;
}

QString dayOf(const QDateTime& now)
{
    return now.toUTC().date().toString(Qt::ISODate);
}

} // namespace

KeptListings::KeptListings(QObject* parent) : QObject(parent) {}

KeptListings::~KeptListings()
{
    if (theInstance() == this)
        theInstance() = nullptr;
    for (const Running& running : std::as_const(m_running))
        delete running.run;
}

KeptListings* KeptListings::instance()
{
    return theInstance();
}

void KeptListings::setInstance(KeptListings* listings)
{
    theInstance() = listings;
}

Command KeptListings::commandFor(const GpgCommands& gpg, Kind kind)
{
    switch (kind) {
    case Kind::SecretKeys:
        return gpg.listSecretKeys();
    case Kind::Fingerprints:
        return gpg.listFingerprints();
    case Kind::PublicKeys:
        break;
    }
    return gpg.listPublicKeys();
}

QByteArray KeptListings::stateOf(const GpgCommands& gpg)
{
    const QDateTime now = Clock::now();
    const QString home = gpg.homeDir();
    if (trustCheckDue(home + QStringLiteral("/trustdb.gpg"), now.toSecsSinceEpoch()))
        return QByteArray();

    QByteArray state = dayOf(now).toLatin1() + '\n';
#ifdef Q_OS_WIN
    const QString program = gpg.gpgDir() + QStringLiteral("/gpg.exe");
#else
    const QString program = gpg.gpgDir() + QStringLiteral("/gpg");
#endif
    state += NativeFile::stateLine(program);
    state += QFile::symLinkTarget(program).toUtf8() + '\n';
    // The folder changes when a file in it comes, goes or is replaced.
    state += NativeFile::stateLine(home);
    for (const char* name : KeyringFiles)
        state += NativeFile::stateLine(home + QLatin1Char('/') + QLatin1String(name));
    for (const QString& name : optionFiles(home)) {
        const QString path = home + QLatin1Char('/') + name;
        const QByteArray options = NativeFile::stateLine(path);
        if (namesOtherFiles(path, options))
            return QByteArray();
        state += name.toUtf8() + ' ' + options;
    }
    // Language, character set and whatever else gpg reads from outside.
    state += CommandRunner::capturedEnvironmentText();
    return state;
}

namespace {

bool isHex(QStringView text, bool upperOnly)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'F') ||
              (!upperOnly && u >= u'a' && u <= u'f')))
            return false;
    }
    return true;
}

// The key ID of a "pub" (or "sub") line, "pub   2048R/19C6618C 2026-12-12";
// empty for any other line.
QStringView keyIdOf(QStringView line, bool primaryOnly)
{
    if (!line.startsWith(QLatin1String("pub")) &&
        (primaryOnly || !line.startsWith(QLatin1String("sub"))))
        return {};
    qsizetype i = 3;
    while (i < line.size() && line.at(i) == QLatin1Char(' '))
        ++i;
    const qsizetype digits = i;
    while (i < line.size() && line.at(i).isDigit())
        ++i;
    if (digits == 3 || i == digits)
        return {};
    while (i < line.size() && line.at(i) != QLatin1Char('/') && line.at(i) != QLatin1Char(' '))
        ++i;
    if (i + 10 > line.size() || line.at(i) != QLatin1Char('/') ||
        line.at(i + 9) != QLatin1Char(' '))
        return {};
    const QStringView id = line.mid(i + 1, 8);
    return isHex(id, true) ? id : QStringView();
}

} // namespace

std::optional<QStringList> KeptListings::fingerprintOf(const QStringList& listing,
                                                       const QString& key)
{
    // An ID of another form is a user ID to gpg: only a run can say.
    if (key.size() != 8 || !isHex(key, false))
        return std::nullopt;

    QStringList printed;
    qsizetype i = 0;
    while (i < listing.size()) {
        if (keyIdOf(listing.at(i), true).isEmpty()) {
            ++i;
            continue;
        }
        // A key's block ends with an empty line; a listing cut short
        // cannot tell what gpg would print for it.
        qsizetype end = i + 1;
        while (end < listing.size() && !listing.at(end).isEmpty())
            ++end;
        if (end >= listing.size())
            return std::nullopt;
        bool matches = false;
        for (qsizetype line = i; line < end && !matches; ++line)
            matches = keyIdOf(listing.at(line), false).compare(key, Qt::CaseInsensitive) == 0;
        if (matches)
            printed += listing.mid(i, end + 1 - i);
        i = end + 1;
    }
    if (printed.isEmpty())
        return std::nullopt; // gpg's error message and status belong to a run
    return printed;
}

std::optional<QStringList> KeptListings::current(const GpgCommands& gpg, Kind kind) const
{
    const auto kept = m_kept.constFind(commandFor(gpg, kind).text());
    if (kept == m_kept.constEnd())
        return std::nullopt;
    const QByteArray state = stateOf(gpg);
    if (state.isEmpty() || state != kept->state)
        return std::nullopt;
    return kept->lines;
}

std::optional<QStringList> KeptListings::fingerprint(const GpgCommands& gpg,
                                                     const QString& key) const
{
    const std::optional<QStringList> listing = current(gpg, Kind::Fingerprints);
    if (!listing)
        return std::nullopt;
    std::optional<QStringList> printed = fingerprintOf(*listing, key);
    // A run of its own would be cut off and say so.
    qint64 bytes = 0;
    for (const QString& line : printed.value_or(QStringList())) {
#ifdef Q_OS_WIN
        bytes += line.toLatin1().size() + 2; // as decodeOutput read it, CR LF
#else
        bytes += line.toUtf8().size() + 1;
#endif
    }
    if (bytes > CommandRunner::FingerprintMaxOutputBytes)
        return std::nullopt;
    return printed;
}

ListingRequest* KeptListings::request(const GpgCommands& gpg, Kind kind, QObject* parent)
{
    auto* request = new ListingRequest(parent);
    const QString command = commandFor(gpg, kind).text();
    const QByteArray state = stateOf(gpg);
    auto running = m_running.find(command);
    // A run started before the files changed may print either state.
    if (running == m_running.end() || state.isEmpty() || running->state != state) {
        startRun(gpg, kind, state, false);
        running = m_running.find(command);
    }
    running->waiting.append(request);
    return request;
}

void KeptListings::startRun(const GpgCommands& gpg, Kind kind, const QByteArray& state,
                            bool background)
{
    const Command command = commandFor(gpg, kind);
    const QString key = command.text();
    QList<QPointer<ListingRequest>> waiting;
    if (const auto old = m_running.find(key); old != m_running.end()) {
        waiting = old->waiting;
        delete old->run;
        m_running.erase(old);
    }
    Running running;
    const JobSpec spec = JobSpec::captured(command, {CommandRunner::QuickTimeoutMs, 0});
    Job* run = Runner::installed() ? Runner::installed()->start(spec, this)
                                   : ChildJob::captured(spec.command, spec.limits, this);
    running.run = run;
    running.state = state;
    running.kind = kind;
    running.background = background;
    running.waiting = waiting;
    m_running.insert(key, running);
    connect(run, &Job::finished, this, [this, gpg, key, run](const RunResult& result) {
        run->deleteLater();
        runEnded(gpg, key, result);
    });
}

void KeptListings::runEnded(const GpgCommands& gpg, const QString& command, const RunResult& result)
{
    const Running running = m_running.take(command);
    const QByteArray after = stateOf(gpg);
    const bool keep = result.succeeded() && !running.state.isEmpty() && after == running.state &&
                      !hasRemarks(result.lines) && !expiresOn(result.lines, dayOf(Clock::now()));
    if (keep) {
        m_kept.insert(command, {after, result.lines});
        m_unkept.remove(command);
    } else {
        m_kept.remove(command);
        if (running.background)
            ++m_unkept[command];
    }
    for (const QPointer<ListingRequest>& waiting : running.waiting) {
        if (ListingRequest* request = waiting.data()) {
            request->m_running = false;
            Q_EMIT request->finished(result);
        }
    }
    Q_EMIT listed(running.kind);
    refresh();
}

bool KeptListings::follows(const GpgCommands& gpg) const
{
    return m_followed && m_followed->gpgDir() == gpg.gpgDir() &&
           m_followed->homeDir() == gpg.homeDir();
}

void KeptListings::follow(const GpgCommands& gpg)
{
    if (!follows(gpg)) {
        m_followed = gpg;
        m_tried.clear();
        m_unkept.clear();
        if (!m_watcher) {
            m_watcher = new QFileSystemWatcher(this);
            m_settle = new QTimer(this);
            m_settle->setSingleShot(true);
            m_settle->setInterval(SettleMs);
            connect(m_watcher, &QFileSystemWatcher::directoryChanged, m_settle,
                    qOverload<>(&QTimer::start));
            connect(m_watcher, &QFileSystemWatcher::fileChanged, m_settle,
                    qOverload<>(&QTimer::start));
            connect(m_settle, &QTimer::timeout, this, [this] {
                // Another hand changed the files: worth trying again.
                m_unkept.clear();
                watchFiles();
                refresh();
                Q_EMIT keyringChanged();
            });
        }
        watchFiles();
    }
    refresh();
}

void KeptListings::watchFiles()
{
    const QStringList watched = m_watcher->files() + m_watcher->directories();
    if (!watched.isEmpty())
        m_watcher->removePaths(watched);
    const QString home = m_followed->homeDir();
    QStringList paths{home};
    for (const char* name : KeyringFiles)
        paths.append(home + QLatin1Char('/') + QLatin1String(name));
    for (const QString& name : optionFiles(home))
        paths.append(home + QLatin1Char('/') + name);
    for (const QString& path : std::as_const(paths)) {
        // gpg writes the trust database in place; the folder alone would miss it.
        if (QFile::exists(path))
            m_watcher->addPath(path);
    }
}

void KeptListings::refresh()
{
    // One listing at a time, and none while the window has gpg list.
    if (!m_followed || !m_running.isEmpty() ||
        !KeyListing::keyringFilesPresent(m_followed->homeDir()))
        return;
    const GpgCommands& gpg = *m_followed;
    const QByteArray state = stateOf(gpg);
    if (state.isEmpty())
        return;
    // The window's listing first, then the fingerprints for pointing at keys.
    for (const Kind kind : {Kind::PublicKeys, Kind::Fingerprints, Kind::SecretKeys}) {
        const QString command = commandFor(gpg, kind).text();
        if (current(gpg, kind) || m_tried.value(command) == state ||
            m_unkept.value(command) >= MaxUnkeptInRow)
            continue;
        m_tried.insert(command, state);
        startRun(gpg, kind, state, true);
        return;
    }
}
