#pragma once

#include <QMargins>
#include <QStringList>
#include <QWidget>
#include <functional>

class DecryptDialog;
class KeyManagerDialog;
class NewKeyDialog;
class OptionsDialog;

namespace Ui {
class ToolboxWindow;
}

// The toolbox: a small bar in the bottom-right corner, in front of all other
// windows, whose five buttons start the program's activities. It takes a
// file to decrypt by drop or from the command line and keeps the program to
// one running instance.
class ToolboxWindow : public QWidget
{
    Q_OBJECT

public:
    // The windows the toolbox opens, built by whoever owns the windows.
    struct Openers
    {
        std::function<NewKeyDialog&()> newKey;
        std::function<KeyManagerDialog&()> keyManager;
        std::function<OptionsDialog&()> options;
        std::function<DecryptDialog&()> decrypt;
    };

    // `commandLineFile`: the file named on the command line, or empty.
    ToolboxWindow(Openers openers, const QString& commandLineFile);
    ~ToolboxWindow() override;

    enum class State
    {
        Ready,
        FileWaiting
    };
    State state() const;
    QString waitingFile() const;

    // Handles a key press as the toolbox's hot keys do; true when it acted.
    bool handleHotKey(int key, Qt::KeyboardModifiers modifiers);
    // Files dropped on the file list, in the drop's order.
    void filesDropped(const QStringList& paths);
    // The first activation offers the command-line file; later activations
    // do nothing.
    void firstActivation();
    // Restored if minimised, raised and activated, with the window that is
    // open over it: for a second start of the same user, which ends itself.
    void bringToFront();
    // A document handed over by a later start of the same user, prepared as
    // a drop would be: at once when the toolbox is free, else as soon as the
    // window over it has closed and no command runs. Never while a
    // decryption is under way.
    void offerDocument(const QString& path);
    // The line under the buttons: the waiting file, else what just happened
    // or what the program waits for; empty when it shows the drop hint.
    QString notice() const;
    // The line while gpg waits for the user in its terminal.
    static const QString TerminalWaitNotice;
    // Shown in the empty file list and as its tooltip.
    static const QString DropHint;
    // Puts the whole frame into the bottom-right corner of the work area.
    void placeInCorner();

    // Whether approached() has come.
    bool wasApproached() const { return m_approached; }

Q_SIGNALS:
    // The pointer, a dragged document or the keyboard focus came to the
    // toolbox for the first time: a window is likely to be asked for soon.
    void approached();

public Q_SLOTS:
    void openNewKey();
    void openKeyManager();
    void openOptions();
    void openDecrypt();
    void closeToolbox();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void setReady();
    void showNotice(const QString& notice);
    void decryptWindowClosed();
    void showWhyDisabled();
    void setFileWaiting(const QString& path);
    bool handleDrop(QEvent* event);
    // Hot keys and drops, wherever in the toolbox they land.
    bool handleKeyOrDrop(QEvent* event);

    void noticeApproach();
    // Runs a toolbox command; a settings error ends in the error box.
    void runCommand(void (ToolboxWindow::*command)());

    Ui::ToolboxWindow* ui;
    Openers m_openers;
    QString m_commandLineFile;
    void offerHandedDocuments();
    QStringList m_handedDocuments;
    bool m_activated = false;
    bool m_approached = false;
    bool m_placedAfterShow = false;
    // The frame margins the last placement counted with: a window manager
    // reports its frame only after mapping, which calls for placing again.
    QMargins m_placedMargins;
    QMetaObject::Connection m_workAreaWatch;
    void watchWorkArea();
    QMargins currentFrameMargins() const;
};
