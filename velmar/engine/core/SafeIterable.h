#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "velmar/engine/core/ErrorLog.h"

// Wraps a container so that it may be changed while it is being iterated:
// an iteration sees the container as it was when it began, changes made
// meanwhile land in one copy per nesting depth, a nested iteration sees the
// changes of its enclosing levels so far, and when the outermost iteration
// ends the newest copy becomes the only one. Nothing is copied unless a
// change happens during an iteration. At most 26 iterations nest.
template <class C>
class SafeIterable {
public:
    static constexpr int kMaxDepth = 26;

    SafeIterable() : versions(1) {}
    SafeIterable(const SafeIterable&) = delete;
    SafeIterable& operator=(const SafeIterable&) = delete;

    // The container to change now.
    C& getWritable()
    {
        int d = depth();
        if (d == 0) {
            if (!versions.back())
                versions.back() = std::make_shared<C>();
            current = versions.back().get();
            return *current;
        }
        if (!(state & copyBit(d))) {
            versions.push_back(std::make_shared<C>(*versions.back()));
            state |= copyBit(d);
        }
        current = versions.back().get();
        return *current;
    }

    // The container to iterate, unchanged until the matching endIteration.
    C& beginIteration()
    {
        int d = depth() + 1;
        if (d > kMaxDepth) {
            logError(__FILE__, __func__, __LINE__, "iterations nested deeper than %d", kMaxDepth);
            std::abort();
        }
        state = (state & ~kDepthMask & ~copyBit(d)) | static_cast<uint32_t>(d);
        if (!versions.back())
            versions.back() = std::make_shared<C>();
        versions.push_back(versions.back());
        current = versions.back().get();
        return *current;
    }

    void endIteration()
    {
        int d = depth();
        if (d == 0)
            return;
        if (state & copyBit(d)) {
            fold();
            // The enclosing level now owns the newest copy.
            if (state & copyBit(d - 1))
                fold();
            else
                state |= copyBit(d - 1);
        } else {
            versions.pop_back();
        }
        state = (state & ~kDepthMask & ~copyBit(d)) | static_cast<uint32_t>(d - 1);
        if (d - 1 == 0 && (state & copyBit(0))) {
            fold();
            state &= ~copyBit(0);
        }
        if (!versions.back())
            versions.back() = std::make_shared<C>();
        current = versions.back().get();
    }

    // Drops every version. Inside an iteration the running snapshots must
    // survive, so only the writable container is emptied then.
    void clear()
    {
        if (depth() > 0) {
            getWritable().clear();
            return;
        }
        versions.assign(1, nullptr);
        current = nullptr;
        state = 0;
    }

    // The container outside iterations (null until first needed).
    const C* peek() const { return versions.back().get(); }
    int depth() const { return static_cast<int>(state & kDepthMask); }

private:
    static constexpr uint32_t kDepthMask = 0x1f;
    static uint32_t copyBit(int d) { return 1u << (5 + d); }

    // The newest entry replaces the one below it.
    void fold()
    {
        if (versions.size() < 2)
            return;
        std::shared_ptr<C> newest = std::move(versions.back());
        versions.pop_back();
        versions.back() = std::move(newest);
    }

    C* current = nullptr;
    std::vector<std::shared_ptr<C>> versions;
    uint32_t state = 0;  // bits 0-4 depth; bit 5 + d: a copy was made while depth d was innermost
};
