/*
 * Loads a whole file into memory and sets the read cursor at its start. Opening first closes what
 * was open, and a failure leaves the object closed with null data.
 */
#include "velmar/io/VelmarReadFile.h"

#include "velmar/io/Files.h"
#include "velmar/io/VelmarReadFileHandle_File.h"

VelmarReadFile::VelmarReadFile(const std::string& name, int location)
{
    if (!name.empty())
        open(name, location);
}

VelmarReadFile::~VelmarReadFile()
{
    close();
}

// Frees nothing, so the buffer must be deleted or handed over beforehand.
void VelmarReadFile::clear()
{
    fileName.clear();
    isClosed = true;
    bufferDetached = false;
    data = nullptr;
    cursor = nullptr;
    size = 0;
    capacity = 0;
    overrunFlag = false;
}

bool VelmarReadFile::open(const std::string& name, int location)
{
    close();
    std::unique_ptr<VelmarReadFileHandle_File> handle = openReadFileHandle(name, location);
    if (!handle || !handle->isOpen()) {
        clear();
        return false;
    }
    int length = handle->size;
    unsigned char* buffer = new unsigned char[static_cast<size_t>(length) + 1];
    // A short read is a failure, never a partial file.
    if (handle->read(buffer, length) != length) {
        delete[] buffer;
        clear();
        return false;
    }
    // The closing zero lies outside size but is counted in capacity.
    buffer[length] = 0;
    fileName = name;
    data = buffer;
    cursor = buffer;
    capacity = length + 1;
    size = length;
    isClosed = false;
    return true;
}

void VelmarReadFile::close()
{
    if (!bufferDetached)
        delete[] data;
    clear();
}

void VelmarReadFile::detachBuffer()
{
    // From here the buffer is the caller's to delete; its pointer must be taken before close,
    // which resets it.
    bufferDetached = true;
}
