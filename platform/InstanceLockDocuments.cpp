/*
 * Lets a later start hand documents to the running holder through files in the lock's folder.
 * knockAtHolder writes one file per document, then knocks. handOverWaitingDocuments queues
 * takeDocuments into the holder's event loop. takeDocuments reads the files oldest first and
 * deletes them, and removeDocuments deletes every such file unread.
 */
#include "AtomicFile.h"
#include "InstanceLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>

// A start hands its document over in a file beside the lock, written whole
// before it knocks: the knock itself carries nothing, and a document waits
// there when the holder does not listen yet.

namespace {

// A path, however long; far more would be no document of ours.
constexpr qint64 MaxDocumentFileBytes = 64 * 1024;

} // namespace

QString InstanceLock::documentPrefix() const
{
    // Names share the lock file's name as prefix, so a lock "toolbox.lock" gives files
    // "toolbox.lock.document-…".
    return QFileInfo(m_path).fileName() + QStringLiteral(".document-");
}

bool InstanceLock::knockAtHolder(const QString& document) const
{
    if (m_path.isEmpty())
        return false;
    if (!document.isEmpty()) {
        // Process id plus a per-process counter keeps names apart, e.g. pid 4711's second document
        // becomes prefix + "4711-2".
        static std::atomic<int> handedOver{0};
        const QString file = QFileInfo(m_path).dir().filePath(
            documentPrefix() +
            QStringLiteral("%1-%2").arg(QCoreApplication::applicationPid()).arg(++handedOver));
        // A document that cannot be written is never knocked for; the caller gets false.
        if (!writeFileAtomically(file, document.toUtf8(), nullptr, 0600))
            return false;
    }
    return knock();
}

QStringList InstanceLock::takeDocuments() const
{
    const QDir dir = QFileInfo(m_path).dir();
    QFileInfoList files = dir.entryInfoList({documentPrefix() + QLatin1Char('*')},
                                            QDir::Files | QDir::Hidden | QDir::System);
    // Stable, so files with equal times keep the directory's order.
    std::stable_sort(files.begin(), files.end(), [](const QFileInfo& a, const QFileInfo& b) {
        return a.lastModified() < b.lastModified();
    });
    QStringList documents;
    for (const QFileInfo& info : std::as_const(files)) {
        // A write still in progress is skipped and left for a later take.
        if (isAtomicTempName(info.fileName()))
            continue;
        // Symlinks and oversized files are deleted unread; all others are deleted after reading,
        // even empty or unopenable ones.
        if (!info.isSymLink() && info.size() <= MaxDocumentFileBytes) {
            QFile file(info.filePath());
            if (file.open(QIODevice::ReadOnly)) {
                const QString document = QString::fromUtf8(file.read(MaxDocumentFileBytes));
                if (!document.isEmpty())
                    documents.append(document);
            }
        }
        QFile::remove(info.filePath());
    }
    return documents;
}

void InstanceLock::handOverWaitingDocuments(QObject* context)
{
    // Queued, so it runs later in context's loop; the lambda uses this, so the lock must still
    // exist then.
    QMetaObject::invokeMethod(
        context,
        [this] {
            const QStringList waiting = takeDocuments();
            if (!waiting.isEmpty() && m_onKnock)
                m_onKnock(waiting);
        },
        Qt::QueuedConnection);
}

void InstanceLock::removeDocuments() const
{
    const QDir dir = QFileInfo(m_path).dir();
    const QStringList names = dir.entryList({documentPrefix() + QLatin1Char('*')},
                                            QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names)
        QFile::remove(dir.filePath(name));
}
