#pragma once

#include <atomic>
#include <functional>

// A callback run on the main thread once per display refresh (frame
// interval 1) until it is invalidated. Made by PlatformApplication, which
// keeps it alive for as long as the application lives.
class DisplayLink {
public:
    explicit DisplayLink(std::function<void()> callback) : callback_(std::move(callback)) {}
    DisplayLink(const DisplayLink&) = delete;
    DisplayLink& operator=(const DisplayLink&) = delete;

    // Ends the callbacks for good; safe from within the callback.
    void invalidate() { valid_.store(false); }
    bool isValid() const { return valid_.load(); }

    // Runs the callback when still valid.
    void fire()
    {
        if (valid_.load() && callback_)
            callback_();
    }

private:
    std::function<void()> callback_;
    std::atomic<bool> valid_{true};
};
