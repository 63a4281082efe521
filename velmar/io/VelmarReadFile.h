#pragma once

#include "velmar/io/ReadStream.h"

#include <string>

// A whole file in memory, followed by one zero byte so text can be read as a
// zero-terminated string. The buffer is freed on close unless detached.
class VelmarReadFile : public ReadStream {
public:
    VelmarReadFile() = default;
    VelmarReadFile(const std::string& name, int location);
    ~VelmarReadFile() override;

    virtual void clear();
    virtual bool open(const std::string& name, int location);
    virtual void close();
    // The caller now owns the buffer and delete[]s it.
    virtual void detachBuffer();

    bool bufferDetached = false;
    std::string fileName;
    bool isClosed = true;
};
