#include "NetworkState.h"

#include <windows.h>
#include <wininet.h>

namespace {
std::function<bool()>& overrideAnswer()
{
    static std::function<bool()> answer;
    return answer;
}
} // namespace

namespace NetworkState {

bool isOnline()
{
    if (overrideAnswer())
        return overrideAnswer()();
    // The flags the call hands back are not looked at: connected is
    // whatever it answers.
    DWORD flags = INTERNET_CONNECTION_MODEM | INTERNET_CONNECTION_LAN | INTERNET_CONNECTION_PROXY;
    return ::InternetGetConnectedState(&flags, 0) != FALSE;
}

void setOverride(std::function<bool()> answer)
{
    overrideAnswer() = std::move(answer);
}

} // namespace NetworkState
