/*
 * Reads one file through a C stream, limited to a window of size bytes that starts at windowStart.
 * Opening measures the file and rewinds it, after which reads, seeks and positions are worked out
 * against that window. A handle that is not open answers with 0, -1 or false and leaves the stream
 * alone.
 */
#include "velmar/io/VelmarReadFileHandle_File.h"

#include <climits>
#include <sys/stat.h>

VelmarReadFileHandle_File::~VelmarReadFileHandle_File()
{
    close();
}

bool VelmarReadFileHandle_File::open(const std::string& path)
{
    // Reopening drops the previous stream first, so it is not leaked.
    close();
    file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    // The C library opens a directory for reading on Linux; it is no file.
    struct stat status;
    if (fstat(fileno(file), &status) != 0 || S_ISDIR(status.st_mode)) {
        close();
        return false;
    }
    long length = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        length = std::ftell(file);
    // One byte is added for the terminating zero of a whole-file read.
    if (length < 0 || length > INT_MAX - 1 || std::fseek(file, 0, SEEK_SET) != 0) {
        close();
        return false;
    }
    size = static_cast<int>(length);
    windowStart = 0;
    return true;
}

void VelmarReadFileHandle_File::close()
{
    if (file)
        std::fclose(file);
    file = nullptr;
    size = 0;
}

int VelmarReadFileHandle_File::seek(int offset, int from)
{
    if (!file)
        return -1;
    // Origin 0 counts from the window's start and 1 from the current position; other origins are
    // refused with -1.
    if (from == 0)
        return std::fseek(file, static_cast<long>(windowStart) + offset, SEEK_SET);
    if (from == 1)
        return std::fseek(file, offset, SEEK_CUR);
    return -1;
}

int VelmarReadFileHandle_File::read(void* buffer, int count)
{
    if (!file || count <= 0)
        return 0;
    long position = std::ftell(file);
    // Bytes left in the window: with size 100 and position 90, a request for 30 is cut to 10.
    long left = static_cast<long>(windowStart) + size - position;
    if (position < 0 || left <= 0)
        return 0;
    size_t wanted = static_cast<size_t>(count < left ? count : left);
    return static_cast<int>(std::fread(buffer, 1, wanted, file));
}

int VelmarReadFileHandle_File::tell()
{
    if (!file)
        return 0;
    long position = std::ftell(file);
    return position < 0 ? 0 : static_cast<int>(position - windowStart);
}

bool VelmarReadFileHandle_File::isOpen()
{
    return file != nullptr;
}
