#pragma once

#include <string>

// A low-level readable file.
class IVelmarReadFileHandle {
public:
    virtual ~IVelmarReadFileHandle() = default;

    virtual bool open(const std::string& path) = 0;
    virtual void close() = 0;
    // from 0: offset from the start of the window; from 1: from the current position.
    virtual int seek(int offset, int from) = 0;
    // Never reads past the end of the window; returns the bytes read.
    virtual int read(void* buffer, int count) = 0;
    virtual int tell() = 0;
    virtual bool isOpen() = 0;
};
