#include "AppWindows.h"

#include "DecryptDialog.h"
#include "FingerprintReport.h"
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
template <class Window> Window& built(std::unique_ptr<Window>& slot, AppWindows& windows)
{
    if (!slot)
        slot = std::make_unique<Window>(windows);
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
    m_fingerprintReport.reset();
    m_keyDelivery.reset();
    m_passphraseHelp.reset();
    m_options.reset();
    m_keyManager.reset();
    m_newKey.reset();
    m_toolbox.reset();
}

ToolboxWindow& AppWindows::toolbox()
{
    if (!m_toolbox)
        m_toolbox =
            std::make_unique<ToolboxWindow>(*this, m_commandLineFile, m_userSettingsAllowed);
    return *m_toolbox;
}

NewKeyDialog& AppWindows::newKey()
{
    return built(m_newKey, *this);
}
KeyManagerDialog& AppWindows::keyManager()
{
    return built(m_keyManager, *this);
}
OptionsDialog& AppWindows::options()
{
    return built(m_options, *this);
}
PassphraseHelpDialog& AppWindows::passphraseHelp()
{
    return built(m_passphraseHelp, *this);
}
PublicKeyDeliveryDialog& AppWindows::keyDelivery()
{
    return built(m_keyDelivery, *this);
}
FingerprintReport& AppWindows::fingerprintReport()
{
    return built(m_fingerprintReport, *this);
}
DecryptDialog& AppWindows::decrypt()
{
    return built(m_decrypt, *this);
}
OnlineSettingsDialog& AppWindows::onlineSettings()
{
    return built(m_onlineSettings, *this);
}
