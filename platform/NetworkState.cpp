#include "NetworkState.h"

#include <ifaddrs.h>
#include <net/if.h>

namespace NetworkState {

bool systemIsOnline()
{
    // Asked of the kernel directly: a network library would cost start-up
    // time for this one question.
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return false;
    bool online = false;
    for (const ifaddrs* entry = list; entry && !online; entry = entry->ifa_next) {
        const unsigned flags = entry->ifa_flags;
        online = entry->ifa_addr != nullptr && (flags & IFF_LOOPBACK) == 0 &&
                 (flags & IFF_UP) != 0 && (flags & IFF_RUNNING) != 0;
    }
    ::freeifaddrs(list);
    return online;
}

} // namespace NetworkState
