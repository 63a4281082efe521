#pragma once

#include <cstdint>
#include <string>

// A read cursor over bytes owned by someone else. Fixed-size reads never go
// past the end of the content: missing bytes read as zero and the overrun
// flag is set, so a caller can test once after a run of reads.
class ReadStream {
public:
    ReadStream() = default;
    ReadStream(const void* bytes, int byteCount);
    virtual ~ReadStream() = default;

    ReadStream(const ReadStream&) = delete;
    ReadStream& operator=(const ReadStream&) = delete;

    int capacity = 0;
    unsigned char* data = nullptr;
    int size = 0;
    unsigned char* cursor = nullptr;

    int bytesLeft() const;
    bool overrun() const { return overrunFlag; }

    void readBytes(void* target, int count);
    int32_t readInt32();
    float readFloat();
    void readInto32(void* target);
    int16_t readInt16();

    void readString(std::string& out);
    std::string readString();

    int readStreamLine(char* buffer, int bufferSize);

protected:
    bool overrunFlag = false;
};

// Free form used by the text-file readers.
int readStreamLine(ReadStream& stream, char* buffer, int bufferSize);
