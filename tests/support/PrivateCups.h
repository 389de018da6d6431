#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A print server of the test's own: cupsd with its configuration, spool,
// logs, programs and socket in a temporary folder, running as whoever runs
// the test, and one PDF queue that writes into that folder. The machine's
// own print service and its files stay untouched. The queue's last step is
// a backend of the test's own doing what cups-pdf does (PostScript through
// Ghostscript into a PDF file): cups-pdf itself runs only as root.
class PrivateCups
{
public:
    PrivateCups();  // starts nothing yet; the socket path is known already
    ~PrivateCups(); // stops the server; the folder goes with the object

    // Where clients reach the server: the value for CUPS_SERVER.
    QString socketPath() const;
    // Where the queue's PDF files appear.
    QString outputDir() const;

    // Starts cupsd and adds the PDF queue `queue` as the default
    // printer. False, with the reason in `why`, when this machine cannot run
    // a private server (cups, cups-pdf's printer description or Ghostscript
    // missing).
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
