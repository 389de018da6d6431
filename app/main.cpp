#include "AppWindows.h"
#include "ComputerInstance.h"
#include "HttpKeyUploadService.h"
#include "InstanceLock.h"
#include "Log.h"
#include "Prompts.h"
#include "Startup.h"
#include "ToolboxWindow.h"

#include <QApplication>
#include <QDir>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sigilla"));
    Log::install();

    const QStringList args = QApplication::arguments();
    // A document opened from Explorer comes as a Windows path; inside, every
    // path is written with "/".
    const QString document = args.size() > 1 ? QDir::fromNativeSeparators(args.at(1)) : QString();

    // Which toolbox runs is decided before anything starts: a start that
    // ends leaves nothing running behind it. A start of a user whose toolbox
    // runs hands its document to that toolbox, which comes to the front.
    InstanceLock instanceLock;
    if (instanceLock.isHeldElsewhere()) {
        if (!instanceLock.knockAtHolder(document))
            qCInfo(lcStart) << "the running toolbox did not answer the knock";
        return 0;
    }
    const ComputerInstance computer;
    if (computer.holder() == ComputerInstance::Holder::SameUser) {
        qCInfo(lcStart) << "this user's toolbox runs in another session";
        return 0;
    }
    Startup::installGermanTranslations(app);
    Startup::applyLook(app);
    if (computer.holder() == ComputerInstance::Holder::AnotherUser) {
        const QString user = computer.holderUserName();
        qCInfo(lcStart).noquote() << "the toolbox of another user runs on this computer:"
                                  << (user.isEmpty() ? QStringLiteral("(unknown)") : user);
        Prompts::current().message(nullptr, Startup::otherUsersToolboxText(user));
        return 0;
    }
    Startup::removeStaleParameterFile();
    Startup::tidyUserFiles();

    HttpKeyUploadService uploadService;
    KeyUploadService::install(&uploadService);

    AppWindows windows(document);
    ToolboxWindow& toolbox = windows.toolbox();
    toolbox.show();
    Startup::endCleanlyOnSignals();
    instanceLock.listenForKnocks([&toolbox](const QStringList& documents) {
        toolbox.bringToFront();
        for (const QString& handed : documents) {
            qCInfo(lcStart).noquote() << "document handed over:" << handed;
            toolbox.offerDocument(handed);
        }
    });
    windows.keepListings();
    return QApplication::exec();
}
