#include "velmar/platform/linux/RefreshTimer.h"

RefreshTimer::RefreshTimer(int refreshesPerSecond) : rate_(refreshesPerSecond < 1 ? 1 : refreshesPerSecond) {}

void RefreshTimer::setRate(int refreshesPerSecond, uint64_t now)
{
    rate_ = refreshesPerSecond < 1 ? 1 : refreshesPerSecond;
    if (running_)
        start(now);
}

void RefreshTimer::start(uint64_t now)
{
    running_ = true;
    origin_ = now;
    index_ = 1;
}

uint64_t RefreshTimer::dueAt(uint64_t index) const
{
    return origin_ + index * 1000000u / static_cast<uint64_t>(rate_);
}

bool RefreshTimer::poll(uint64_t now)
{
    if (!running_ || now < dueAt(index_))
        return false;
    // The next refresh on the grid that still lies ahead of now; the
    // estimate can fall one short because the grid times are truncated.
    index_ = (now - origin_) * static_cast<uint64_t>(rate_) / 1000000u + 1;
    while (dueAt(index_) <= now)
        ++index_;
    return true;
}

uint64_t RefreshTimer::microsecondsUntilDue(uint64_t now) const
{
    if (!running_)
        return UINT64_MAX;
    const uint64_t due = dueAt(index_);
    return now >= due ? 0 : due - now;
}
