#pragma once

#include <QString>
#include <memory>

class DecryptDialog;
class KeptListings;
class KeyManagerDialog;
class NewKeyDialog;
class OnlineSettingsDialog;
class OptionsDialog;
class PassphraseHelpDialog;
class PublicKeyDeliveryDialog;
class ToolboxWindow;

// Owns the program's windows. Each is built when first needed and then
// lives for the run, keeping its state between showings. A window that
// opens another is handed a way to reach it; no window knows this class.
class AppWindows
{
public:
    // `commandLineFile`: the file named on the command line, or empty.
    explicit AppWindows(QString commandLineFile = QString());
    ~AppWindows();
    AppWindows(const AppWindows&) = delete;
    AppWindows& operator=(const AppWindows&) = delete;

    ToolboxWindow& toolbox();
    NewKeyDialog& newKey();
    KeyManagerDialog& keyManager();
    OptionsDialog& options();
    PassphraseHelpDialog& passphraseHelp();
    PublicKeyDeliveryDialog& keyDelivery();
    DecryptDialog& decrypt();
    OnlineSettingsDialog& onlineSettings();

    // The key window finds its listings ready: gpg lists the configured
    // keyring in the background once the pointer, a drag or the keyboard
    // has come to the toolbox on screen (at once when it is not shown), and
    // again whenever the keyring changes. Called once, after the toolbox is
    // shown.
    void keepListings();

private:
    QString m_commandLineFile;
    std::unique_ptr<KeptListings> m_keptListings;
    // Destroyed in reverse order: the toolbox last.
    std::unique_ptr<ToolboxWindow> m_toolbox;
    std::unique_ptr<NewKeyDialog> m_newKey;
    std::unique_ptr<KeyManagerDialog> m_keyManager;
    std::unique_ptr<OptionsDialog> m_options;
    std::unique_ptr<PassphraseHelpDialog> m_passphraseHelp;
    std::unique_ptr<PublicKeyDeliveryDialog> m_keyDelivery;
    std::unique_ptr<DecryptDialog> m_decrypt;
    std::unique_ptr<OnlineSettingsDialog> m_onlineSettings;
};
