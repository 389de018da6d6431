#include "PrintSupport.h"

#include <QCoreApplication>
#include <QLibrary>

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
    return QCoreApplication::applicationDirPath() + QStringLiteral("/sigilla-print.so");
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
    QLibrary module(moduleFile());
    const auto entry =
        reinterpret_cast<decltype(&sigillaPrintSupport)>(module.resolve("sigillaPrintSupport"));
    if (!entry) {
        if (error)
            *error = module.errorString();
        return nullptr;
    }
    loaded = entry();
    return loaded;
}
