/*
 * Loads the print module and hands out the PrintSupport object its entry point returns. The module
 * path is a process-wide override when one is set, otherwise a file beside the executable chosen
 * per platform.
 */
#include "PrintSupport.h"

#include "LateLibrary.h"

#include <QCoreApplication>

namespace {
QString& moduleOverride()
{
    static QString path;
    return path;
}
} // namespace

QString PrintSupport::moduleFile()
{
    if (!moduleOverride().isEmpty())
        return moduleOverride();
#ifdef Q_OS_WIN
    return QCoreApplication::applicationDirPath() + QStringLiteral("/sigilla-print.dll");
#else
    return QCoreApplication::applicationDirPath() + QStringLiteral("/sigilla-print.so");
#endif
}

void PrintSupport::setModuleFile(const QString& path)
{
    moduleOverride() = path;
}

PrintSupport* PrintSupport::load(QString* error)
{
    static PrintSupport* loaded = nullptr;
    if (loaded)
        return loaded;
    // Never unloaded: previews and dialogs made by the module may outlive
    // any one print.
    LateLibrary module(moduleFile());
    const auto entry = module.entry<decltype(&sigillaPrintSupport)>("sigillaPrintSupport");
    if (!entry) {
        if (error)
            *error = module.errorString();
        return nullptr;
    }
    // Only a non-null result is cached, so after a failure each call tries again and reads
    // moduleFile() afresh.
    loaded = entry();
    return loaded;
}
