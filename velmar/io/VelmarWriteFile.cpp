/*
 * Writes raw bytes, numbers and zero-terminated strings to a file that is created or emptied on
 * open. The write methods return nothing, so a failure shows up in the result of closing. After a
 * close or a failed open the object is back in its empty state and can be opened again.
 */
#include "velmar/io/VelmarWriteFile.h"

#include "velmar/io/Files.h"

#include <cstring>

VelmarWriteFile::VelmarWriteFile(const std::string& name, int location)
{
    if (name.empty())
        return;
    if (location == LocationAbsolute)
        open(name);
    else if (location == LocationDocuments) {
        std::string full;
        if (documentPath(name, full))
            open(full);
    } else if (location == LocationResources)
        open(resourceRoot + name);
}

VelmarWriteFile::~VelmarWriteFile()
{
    close();
}

// Forgets the stream without closing it, so close calls this after fclose.
void VelmarWriteFile::clear()
{
    file = nullptr;
    fileName.clear();
    path.clear();
    isClosed = true;
}

bool VelmarWriteFile::open(const std::string& target)
{
    close();
    fileName = target;
    path = target;
    file = std::fopen(path.c_str(), "wb");
    if (!file) {
        clear();
        return false;
    }
    isClosed = false;
    return true;
}

bool VelmarWriteFile::close()
{
    bool ok = true;
    if (file) {
        // A failed write leaves the stream's error mark; the close alone
        // would only report the last flush.
        bool writeFailed = std::ferror(file) != 0;
        // fclose stands first in the condition, so the stream is closed even after a failed write.
        ok = std::fclose(file) == 0 && !writeFailed;
    }
    clear();
    return ok;
}

void VelmarWriteFile::writeBytes(const void* bytes, int count)
{
    if (file && bytes && count > 0)
        std::fwrite(bytes, 1, static_cast<size_t>(count), file);
}

void VelmarWriteFile::writeString(const std::string& text)
{
    if (!file)
        return;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fputc(0, file);
}

void VelmarWriteFile::writeByte(int value)
{
    // The low eight bits are kept: 300 is written as 44.
    if (file)
        std::fputc(value & 0xff, file);
}

void VelmarWriteFile::writeFloat(float value)
{
    if (file)
        std::fwrite(&value, 1, sizeof value, file);
}

void VelmarWriteFile::writeInt32(int value)
{
    // The bytes go out in the machine's own order.
    if (file)
        std::fwrite(&value, 1, sizeof value, file);
}
