#pragma once

#include <string>

#include "velmar/engine/core/EventDispatcher.h"

// The common base of the resources loaded by name (textures, fonts, model
// data). The resource's name is the dispatcher's name and never changes.
class ResourceFile : public EventDispatcher {
public:
    explicit ResourceFile(const std::string& resourceName);
    ~ResourceFile() override;
    ResourceFile(const ResourceFile&) = delete;
    ResourceFile& operator=(const ResourceFile&) = delete;

    bool loaded = false;  // true while the resource's data are in place
};
