#pragma once

#include <QLibrary>
#include <QString>

// A library opened when a command first needs it, never at start-up, and
// then kept for the program's life: libcurl for the upload, the print
// server's client library and the program's own print module. Each costs
// every start its loading and symbol binding while most starts never use it.
class LateLibrary
{
public:
    // A file name as the system's loader takes it ("libcurl.so.4",
    // "libcurl.dll") or a path.
    explicit LateLibrary(const QString& fileName);
    LateLibrary(const LateLibrary&) = delete;
    LateLibrary& operator=(const LateLibrary&) = delete;

    // The entry point, or null when the library or the name is missing; the
    // first call opens the library.
    template <typename Function> Function entry(const char* name)
    {
        return reinterpret_cast<Function>(resolve(name));
    }
    bool isLoaded();
    // Why the library or the last entry point asked for could not be had.
    QString errorString() const { return m_library.errorString(); }

private:
    QFunctionPointer resolve(const char* name);

    QLibrary m_library;
    bool m_tried = false;
};
