#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/core/ReferenceBase.h"
#include "velmar/engine/core/SafeIterable.h"

// The property container of one Object, created on first use and freed with it.
// Names are ordered byte-wise. A property is declared when its name is in
// `persistent`; its type is the value map that holds the name.
class DataBindings {
public:
    using ListenerList = std::vector<FunctorWrapper>;

    struct TrackedReference {
        Object::ReferenceReader read;
        Object::ReferenceWriter write;
    };

    SafeIterable<std::map<std::string, ListenerList>> listeners;
    SafeIterable<ListenerList> anyListeners;
    // Keyed by the variable's address; the order only decides the order of clean-up.
    std::map<void*, TrackedReference> trackedReferences;
    std::map<std::string, Object*> linkedObjects;
    std::map<std::string, ReferenceBase> weakReferences;
    std::map<std::string, int32_t*> boundInts;
    std::map<std::string, float*> boundFloats;
    std::map<std::string, double*> boundDoubles;
    std::map<std::string, std::string*> boundStrings;
    std::map<std::string, int32_t> intValues;
    std::map<std::string, float> floatValues;
    std::map<std::string, double> doubleValues;
    std::map<std::string, std::string> stringValues;
    std::map<std::string, bool> persistent;
    std::map<std::string, bool> notifyOnly;

    bool isDeclared(const std::string& name) const { return persistent.count(name) != 0; }
};
