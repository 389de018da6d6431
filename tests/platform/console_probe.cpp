// Stands in for gpg.exe in a console window of its own: writes the console's
// title and colours (the screen buffer's attributes) into the file named by
// its first argument, then ends with the status its second argument gives.
// Plain Win32 and linked statically, so that it runs from any folder.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 100;
    wchar_t title[1024] = {};
    ::GetConsoleTitleW(title, 1024);
    char utf8Title[4096] = {};
    ::WideCharToMultiByte(CP_UTF8, 0, title, -1, utf8Title, sizeof utf8Title, nullptr, nullptr);

    // The console's own screen buffer, whatever the standard handles are.
    const HANDLE screen =
        ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info = {};
    const bool read = screen != INVALID_HANDLE_VALUE && ::GetConsoleScreenBufferInfo(screen, &info);

    FILE* report = std::fopen(argv[1], "wb");
    if (!report)
        return 101;
    std::fprintf(report, "%s\n%d\n", utf8Title, read ? int(info.wAttributes & 0xff) : -1);
    if (std::fclose(report) != 0)
        return 101;
    return std::atoi(argv[2]);
}
