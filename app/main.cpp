#include "AppWindows.h"
#include "HttpKeyUploadService.h"
#include "InstanceLock.h"
#include "Log.h"
#include "Startup.h"
#include "ToolboxWindow.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sigilla"));
    Log::install();
    // Taken before anything else, so a first start runs under it.
    const InstanceLock instanceLock;
    Startup::installGermanTranslations(app);
    Startup::applyLook(app);
    Startup::endCleanlyOnSignals();
    // Leftovers are only ours to clear when no other toolbox of this user
    // runs: its key generation or its write may be under way.
    if (!instanceLock.isHeldElsewhere()) {
        Startup::removeStaleParameterFile();
        Startup::tidyUserFiles();
    }

    HttpKeyUploadService uploadService;
    KeyUploadService::install(&uploadService);

    const QStringList args = QApplication::arguments();
    AppWindows windows(args.size() > 1 ? args.at(1) : QString(), !instanceLock.isHeldElsewhere());
    ToolboxWindow& toolbox = windows.toolbox();
    // When no lock can be made at all, the count of running copies decides.
    if (instanceLock.isHeld() || instanceLock.isHeldElsewhere())
        toolbox.setOtherInstanceCheck([&instanceLock] { return instanceLock.isHeldElsewhere(); });
    toolbox.show();
    return QApplication::exec();
}
