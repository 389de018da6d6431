#include "NetworkState.h"

#include <windows.h>
#include <wininet.h>

namespace NetworkState {

bool systemIsOnline()
{
    // The flags the call hands back are not looked at: connected is
    // whatever it answers.
    DWORD flags = INTERNET_CONNECTION_MODEM | INTERNET_CONNECTION_LAN | INTERNET_CONNECTION_PROXY;
    return ::InternetGetConnectedState(&flags, 0) != FALSE;
}

} // namespace NetworkState
