#pragma once

#include "velmar/io/IVelmarReadFileHandle.h"

#include <cstdio>

// A readable file through the C standard I/O; the window is the whole file.
class VelmarReadFileHandle_File : public IVelmarReadFileHandle {
public:
    VelmarReadFileHandle_File() = default;
    ~VelmarReadFileHandle_File() override;
    VelmarReadFileHandle_File(const VelmarReadFileHandle_File&) = delete;
    VelmarReadFileHandle_File& operator=(const VelmarReadFileHandle_File&) = delete;

    bool open(const std::string& path) override;
    void close() override;
    int seek(int offset, int from) override;
    int read(void* buffer, int count) override;
    int tell() override;
    bool isOpen() override;

    int size = 0; // the file's length, taken at open
    int windowStart = 0;
    FILE* file = nullptr;
};
