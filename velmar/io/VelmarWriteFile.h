#pragma once

#include <cstdio>
#include <string>

// A file written through the C standard I/O. Writes on a closed file do nothing.
class VelmarWriteFile {
public:
    VelmarWriteFile() = default;
    VelmarWriteFile(const std::string& name, int location);
    virtual ~VelmarWriteFile();
    VelmarWriteFile(const VelmarWriteFile&) = delete;
    VelmarWriteFile& operator=(const VelmarWriteFile&) = delete;

    virtual void clear();
    virtual bool open(const std::string& path);
    // False when anything written since the open failed to reach the file.
    virtual bool close();

    void writeBytes(const void* bytes, int count);
    void writeString(const std::string& text); // the characters, then one zero byte
    void writeByte(int value);
    void writeFloat(float value);
    void writeInt32(int value);

    FILE* file = nullptr;
    std::string fileName;
    std::string path;
    bool isClosed = true;
};
