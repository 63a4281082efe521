#pragma once

#include <cstdint>

// The cadence of a display refresh on a clock in microseconds: refresh n is
// due at start + n / rate seconds, on a fixed grid, so the average rate is
// exact. A poll reports at most one refresh; refreshes that were missed
// entirely are dropped, as a display drops them, and the grid is kept.
class RefreshTimer {
public:
    explicit RefreshTimer(int refreshesPerSecond = 60);

    // Rates below 1 count as 1. Restarts the grid at `now`.
    void setRate(int refreshesPerSecond, uint64_t now);
    int rate() const { return rate_; }

    // The first refresh falls one period after `now`.
    void start(uint64_t now);
    bool isRunning() const { return running_; }
    void stop() { running_ = false; }

    // True once for each refresh that is due at `now`.
    bool poll(uint64_t now);
    // Microseconds from `now` until the next refresh: 0 when one is due,
    // UINT64_MAX when stopped.
    uint64_t microsecondsUntilDue(uint64_t now) const;
    uint64_t nextDue() const { return dueAt(index_); }

private:
    uint64_t dueAt(uint64_t index) const;

    int rate_;
    bool running_ = false;
    uint64_t origin_ = 0;
    uint64_t index_ = 1;
};
