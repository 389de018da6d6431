#include "AppWindows.h"
#include "FirstShowing.h"
#include "HttpKeyUploadService.h"
#include "InstanceLock.h"
#include "Log.h"
#include "ProcessList.h"
#include "Startup.h"
#include "ToolboxWindow.h"

#include <QApplication>
#include <QDir>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sigilla"));
    Log::install();
    // Taken before anything else, so a first start runs under it.
    InstanceLock instanceLock;
    Startup::installGermanTranslations(app);
    Startup::applyLook(app);
    // Leftovers are only ours to clear when no other toolbox of this user
    // runs: its key generation or its write may be under way.
    if (!instanceLock.isHeldElsewhere()) {
        Startup::removeStaleParameterFile();
        Startup::tidyUserFiles();
    }

    HttpKeyUploadService uploadService;
    KeyUploadService::install(&uploadService);

    const QStringList args = QApplication::arguments();
    // A document opened from Explorer comes as a Windows path; inside, every
    // path is written with "/".
    const QString document = args.size() > 1 ? QDir::fromNativeSeparators(args.at(1)) : QString();
    AppWindows windows(document, !instanceLock.isHeldElsewhere());
    ToolboxWindow& toolbox = windows.toolbox();
    // The lock decides between starts of this user, the process count finds
    // another user's toolbox on this computer. When no lock can be made at
    // all, the count of running copies decides alone.
    if (instanceLock.isHeld() || instanceLock.isHeldElsewhere()) {
        toolbox.setOtherInstanceCheck([&instanceLock] {
            if (instanceLock.isHeldElsewhere()) {
                // The start ends; the user gets the toolbox that runs.
                instanceLock.knockAtHolder();
                return true;
            }
            return ProcessList::countOfOlderOtherUsers(ProcessList::ownProgramName()) > 0;
        });
    }
    toolbox.show();
    // Until the toolbox is on screen nothing can be under way that a signal
    // would have to end cleanly, nor anything a later start could bring to
    // the front; both wait for the first drawing.
    afterFirstDrawing(toolbox.windowHandle(), [&instanceLock, &toolbox] {
        Startup::endCleanlyOnSignals();
        if (instanceLock.isHeld())
            instanceLock.listenForKnocks([&toolbox] { toolbox.bringToFront(); });
    });
    windows.keepListings();
    return QApplication::exec();
}
