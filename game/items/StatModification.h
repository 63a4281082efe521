#pragma once

#include <cstdint>
#include <string>

#include "velmar/engine/core/EventDispatcher.h"

// One recorded change of one stat. A bound modification follows a float
// property of another object and tells its stat object, through events on
// itself, when that property changes or the object dies.
class StatModification : public EventDispatcher {
public:
    static constexpr int32_t kSourceDeletedEvent = 0;
    static constexpr int32_t kSourceChangedEvent = 1;

    StatModification();
    ~StatModification() override;

    // Starts following the source's float property and its death.
    void bindSource(Object* source, const std::string& property);
    // Stops following the source, if it still has one.
    void unbindSource();

    int32_t id;
    std::string tag;
    std::string stat;
    float amount = 0.0f;
    float appliedAmount = 0.0f;
    float scale = 1.0f;
    bool isMultiplier = false;
    Object* source = nullptr;
    std::string sourceProperty;

private:
    void onSourcePropertyChanged(float value);
    void onSourceDeleted(int32_t objectId);
};
