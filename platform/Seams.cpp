// The answers behind the seams that tests replace, the same on every
// system: the installed one if there is one, else the system's own.
#include "NetworkState.h"
#include "SystemRunner.h"

namespace {
std::function<bool()>& overrideAnswer()
{
    static std::function<bool()> answer;
    return answer;
}
} // namespace

Runner& Runner::current()
{
    static SystemRunner system;
    return installed() ? *installed() : system;
}

namespace NetworkState {

bool isOnline()
{
    return overrideAnswer() ? overrideAnswer()() : systemIsOnline();
}

void setOverride(std::function<bool()> answer)
{
    overrideAnswer() = std::move(answer);
}

} // namespace NetworkState
