#include "AppWindows.h"

#include "DecryptDialog.h"
#include "KeyManagerDialog.h"
#include "NewKeyDialog.h"
#include "OnlineSettingsDialog.h"
#include "OptionsDialog.h"
#include "PassphraseHelpDialog.h"
#include "PublicKeyDeliveryDialog.h"
#include "ToolboxWindow.h"

namespace {
// Windows without a parent open centred on the screen, not over the toolbox
// in its corner.
template <class Window, class... Args> Window& built(std::unique_ptr<Window>& slot, Args&&... args)
{
    if (!slot)
        slot = std::make_unique<Window>(std::forward<Args>(args)...);
    return *slot;
}
} // namespace

AppWindows::AppWindows(QString commandLineFile, bool userSettingsAllowed)
    : m_commandLineFile(std::move(commandLineFile)), m_userSettingsAllowed(userSettingsAllowed)
{
}

AppWindows::~AppWindows()
{
    // The dialogs before the toolbox, which owns the application's lifetime.
    m_onlineSettings.reset();
    m_decrypt.reset();
    m_keyDelivery.reset();
    m_passphraseHelp.reset();
    m_options.reset();
    m_keyManager.reset();
    m_newKey.reset();
    m_toolbox.reset();
}

ToolboxWindow& AppWindows::toolbox()
{
    return built(m_toolbox,
                 ToolboxWindow::Openers{[this]() -> NewKeyDialog& { return newKey(); },
                                        [this]() -> KeyManagerDialog& { return keyManager(); },
                                        [this]() -> OptionsDialog& { return options(); },
                                        [this]() -> DecryptDialog& { return decrypt(); }},
                 m_commandLineFile, m_userSettingsAllowed);
}

NewKeyDialog& AppWindows::newKey()
{
    return built(m_newKey);
}

KeyManagerDialog& AppWindows::keyManager()
{
    return built(m_keyManager, KeyManagerDialog::Openers{
                                   [this]() -> NewKeyDialog& { return newKey(); },
                                   [this]() -> PassphraseHelpDialog& { return passphraseHelp(); },
                                   [this]() -> PublicKeyDeliveryDialog& { return keyDelivery(); }});
}

OptionsDialog& AppWindows::options()
{
    return built(m_options, [this]() -> OnlineSettingsDialog& { return onlineSettings(); });
}

PassphraseHelpDialog& AppWindows::passphraseHelp()
{
    return built(m_passphraseHelp);
}

PublicKeyDeliveryDialog& AppWindows::keyDelivery()
{
    return built(m_keyDelivery);
}

DecryptDialog& AppWindows::decrypt()
{
    return built(m_decrypt);
}

OnlineSettingsDialog& AppWindows::onlineSettings()
{
    return built(m_onlineSettings);
}
