#pragma once

#include "CommandBase.h"
#include "GpgCommands.h"

#include <QStringList>

// The key window as its commands see it: the information memo, the listing,
// and the windows it opens.
class KeyView : public CommandView
{
public:
    virtual QStringList memoLines() const = 0;
    virtual void setMemoLines(const QStringList& lines) = 0;
    virtual void appendMemoLine(const QString& line) = 0;
    // Lists the public or the secret keys afresh.
    virtual void refreshListing(bool secret) = 0;
    // The window leaves the topmost band before a terminal may cover it.
    virtual void stepBack() = 0;
    // Shows the help text of a passphrase change; returns when it is closed.
    virtual void showPassphraseHelp(const QString& file) = 0;
    // The save-or-send dialog for an exported public key. True when the key
    // was sent or is to be saved; `way` then says "online" or "local".
    virtual bool askDelivery(const QString& file, const QString& uid, bool onlineAllowed,
                             QString* way) = 0;
    // Fills the fingerprint form with `fingerprint`, gpg's fingerprint
    // listing of the key, and previews it; false when nothing came out.
    virtual bool showFingerprintForm(const QStringList& fingerprint) = 0;
};

// What the key window's commands work on, read at each showing.
struct KeySettings
{
    QString gpgDir;
    QString homeDir;
    int openExport = 0;
    bool onlineEnabled = false;
    GpgCommands gpg() const { return GpgCommands(gpgDir, homeDir); }
};

// Whether the public key counts as exported in this run of the program.
struct KeyExportState
{
    bool exported = false;
};
