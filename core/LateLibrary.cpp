#include "LateLibrary.h"

LateLibrary::LateLibrary(const QString& fileName) : m_library(fileName)
{
    // Bound at once: a library that lacks something fails when it is opened,
    // not half-way through a command.
    m_library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
}

bool LateLibrary::isLoaded()
{
    if (!m_tried) {
        m_tried = true;
        m_library.load();
    }
    return m_library.isLoaded();
}

QFunctionPointer LateLibrary::resolve(const char* name)
{
    return isLoaded() ? m_library.resolve(name) : nullptr;
}
