/*
 * Carries named values in four maps by type; isDataEvent returns true, so a listener given a plain
 * Event pointer can tell that a downcast is valid.
 */
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "velmar/engine/core/Event.h"

// An event with named values ("requestId", "url", "data", ...).
class DataEvent : public Event {
public:
    std::map<std::string, int32_t> intValues;
    std::map<std::string, float> floatValues;
    std::map<std::string, std::string> stringValues;
    std::map<std::string, void*> pointerValues;

    DataEvent(int32_t type = 0, void* target = nullptr) : Event(type, target) {}
    bool isDataEvent() const override { return true; }
};
