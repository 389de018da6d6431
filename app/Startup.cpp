#include "Startup.h"

#include "AtomicFile.h"
#include "Job.h"
#include "KeyExport.h"
#include "NewKeyLogic.h"
#include "Paths.h"
#include "Prompts.h"
#include "Resources.h"
#include "Settings.h"
#include "UserCommand.h"
#include "UserStore.h"

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QSocketNotifier>
#include <QTranslator>

#ifdef Q_OS_WIN
#include <QGuiApplication>
#else
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {
#ifndef Q_OS_WIN
int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    // Only async-signal-safe calls here; the event loop does the rest.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}
#endif

QString translationsDir()
{
#ifdef Q_OS_WIN
    // Qt's own folder means nothing in an installed program; the
    // translations lie beside it.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/translations");
#else
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#endif
}
} // namespace

namespace Startup {

void installGermanTranslations(QApplication& app)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    QLocale::setDefault(german);
    auto* translator = new QTranslator(&app);
    if (translator->load(german, QStringLiteral("qtbase"), QStringLiteral("_"), translationsDir()))
        QApplication::installTranslator(translator);
}

void applyLook(QApplication& app)
{
    initSigillaResources();
    if (!applyStyle(app, StyleName))
        Prompts::current().message(nullptr,
                                   QStringLiteral("Stil '%1' nicht gefunden").arg(StyleName));
}

void endCleanlyOnSignals()
{
#ifdef Q_OS_WIN
    // Windows has no signals for this: a session that ends asks the
    // application to save its data first, and nothing is to be asked then.
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, qApp, [] { endNow(); });
#else
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(signalPipe[0], &byte, 1);
        endNow();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
#endif
}

void endNow()
{
    // Nothing is asked any more: the children go without results, so no
    // command carries on, and the parameter file with its passphrase goes.
    UserCommand::endProgram();
    ChildJob::endAll();
    try {
        removeStaleParameterFile();
    } catch (const std::exception&) {
        // The next start removes it.
    }
    // Not quit(): that asks every window to close, and a window whose
    // command was under way would refuse.
    QCoreApplication::exit(0);
}

void removeStaleParameterFile()
{
    const QString home = Settings::homeDir();
    if (!home.isEmpty())
        NewKeyLogic::removeStaleParameterFile(home);
}

void tidyUserFiles()
{
    const QString home = Settings::homeDir();
    QStringList dirs = {Paths::gnupgDir(), Paths::appDataDir(),
                        QFileInfo(UserStore::filePath()).absolutePath(), Paths::programDir()};
    if (!home.isEmpty())
        dirs << home << KeyExport::exportDir(home);
    dirs.removeDuplicates();
    for (const QString& dir : std::as_const(dirs))
        removeStaleAtomicTemps(dir);
    Settings::keepUserSettingsPrivate();
}

QString otherUsersToolboxText(const QString& user)
{
    const QString who = user.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(user);
    return QStringLiteral("Die Toolbox läuft bereits für einen anderen Benutzer dieses "
                          "Computers%1. Sie kann nur einmal gestartet werden.")
        .arg(who);
}

} // namespace Startup
