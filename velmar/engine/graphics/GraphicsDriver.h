#pragma once

// The root of the GL drivers; it has no state of its own.
class GraphicsDriver {
public:
    virtual ~GraphicsDriver() = 0;
};

inline GraphicsDriver::~GraphicsDriver() = default;
