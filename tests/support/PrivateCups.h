#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A print server of the test's own: cupsd with its configuration, spool,
// logs and socket in a temporary folder, and one cups-pdf queue that writes
// into that folder. The machine's own print service and its files stay
// untouched: cups-pdf only reads its settings from /etc/cups, so the server
// runs in a mount namespace of its own in which a private folder is mounted
// over /etc/cups. That needs root.
class PrivateCups
{
public:
    PrivateCups();  // starts nothing yet; the socket path is known already
    ~PrivateCups(); // stops the server; the folder goes with the object

    // Where clients reach the server: the value for CUPS_SERVER.
    QString socketPath() const;
    // Where the queue's PDF files appear.
    QString outputDir() const;

    // Starts cupsd and adds the cups-pdf queue `queue` as the default
    // printer. False, with the reason in `why`, when this machine cannot run
    // a private server (not root, cups or cups-pdf missing, no namespaces).
    bool start(const QString& queue, QString* why);

    // The PDF files the queue has written so far.
    QStringList outputFiles() const;
    // Whether the server holds no job that is not completed.
    bool idle() const;

private:
    bool lpadmin(const QStringList& args, QString* output) const;
    bool accepting() const;

    QTemporaryDir m_dir;
    QProcess m_cupsd;
};
