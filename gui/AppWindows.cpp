#include "AppWindows.h"

#include "DecryptDialog.h"
#include "FirstShowing.h"
#include "GpgCommands.h"
#include "KeptListings.h"
#include "KeyManagerDialog.h"
#include "NewKeyDialog.h"
#include "OnlineSettingsDialog.h"
#include "OptionsDialog.h"
#include "PassphraseHelpDialog.h"
#include "PublicKeyDeliveryDialog.h"
#include "Resources.h"
#include "Settings.h"
#include "ToolboxWindow.h"

#include <QTimer>

#include <functional>

namespace {
// Windows without a parent open centred on the screen, not over the toolbox
// in its corner.
template <class Window, class... Args> Window& built(std::unique_ptr<Window>& slot, Args&&... args)
{
    if (!slot) {
        applyDialogSheet();
        slot = std::make_unique<Window>(std::forward<Args>(args)...);
    }
    return *slot;
}
} // namespace

AppWindows::AppWindows(QString commandLineFile) : m_commandLineFile(std::move(commandLineFile)) {}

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
    m_keptListings.reset();
}

void AppWindows::keepListings()
{
    m_keptListings = std::make_unique<KeptListings>();
    KeptListings::setInstance(m_keptListings.get());
    KeptListings* listings = m_keptListings.get();
    const auto follow = [listings] {
        const SettingsSnapshot settings;
        listings->follow(GpgCommands(settings.gpgDir(), settings.homeDir()));
    };
    // A built key window draws each new public listing off screen while
    // hidden, for its next showing.
    QObject::connect(listings, &KeptListings::listed, listings, [this](KeptListings::Kind kind) {
        if (kind == KeptListings::Kind::PublicKeys && m_keyManager)
            m_keyManager->prepareKeptRows();
    });
    // A toolbox on screen has them made when someone comes near it, as the
    // key window is prepared then: left alone in its corner all day, it
    // keeps nothing and runs no gpg.
    ToolboxWindow& box = toolbox();
    if (box.isVisible() && !box.wasApproached())
        QObject::connect(&box, &ToolboxWindow::approached, listings, follow,
                         Qt::SingleShotConnection);
    else
        QTimer::singleShot(0, listings, follow);
}

ToolboxWindow& AppWindows::toolbox()
{
    if (m_toolbox)
        return *m_toolbox;
    m_toolbox = std::make_unique<ToolboxWindow>(
        ToolboxWindow::Openers{[this]() -> NewKeyDialog& { return newKey(); },
                               [this]() -> KeyManagerDialog& { return keyManager(); },
                               [this]() -> OptionsDialog& { return options(); },
                               [this]() -> DecryptDialog& { return decrypt(); }},
        m_commandLineFile);
    // The key window is the one most asked for from the toolbox, by click
    // and by Ctrl+V; it is made ready while the user is still on the way.
    QObject::connect(
        m_toolbox.get(), &ToolboxWindow::approached, m_toolbox.get(),
        [this] { prepareFirstShowing(keyManager()); }, Qt::QueuedConnection);
    return *m_toolbox;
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
