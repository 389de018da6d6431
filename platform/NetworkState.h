#pragma once

#include <functional>

namespace NetworkState {

// Online when a network interface other than loopback is up, running and
// has an address; on Windows, when InternetGetConnectedState says so.
bool isOnline();

// Test seam: a set function answers instead of the interfaces; an empty one
// restores them.
void setOverride(std::function<bool()> answer);

// The system's own answer, without the seam.
bool systemIsOnline();

} // namespace NetworkState
