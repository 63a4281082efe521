#pragma once

#include <cstdint>

// The record handed to event listeners. A dispatcher sets a null target to itself.
class Event {
public:
    int32_t type = 0;
    void* target = nullptr;

    Event(int32_t type = 0, void* target = nullptr) : type(type), target(target) {}
    virtual ~Event() = default;
    virtual bool isDataEvent() const { return false; }
};
