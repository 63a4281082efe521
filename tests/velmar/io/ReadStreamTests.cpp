/*
 * Reads fixed byte arrays through ReadStream and checks both the decoded values and where the
 * cursor ends up. Reads move one shared cursor forward, so the order of calls in a test has to
 * match the layout of its bytes. The last test drives readStreamLine over the same stream type,
 * with a buffer supplied by the caller.
 */
#include "velmar/io/ReadStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(ReadStream, FixedSizeReadsAreLittleEndian)
{
    const unsigned char bytes[] = {0x78, 0x56, 0x34, 0x12, 0xfe, 0xff, 0x00, 0x00, 0xc0, 0x3f,
                                   0xef, 0xbe, 0xad, 0xde, 'x', 'y', 'z'};
    ReadStream s(bytes, sizeof bytes);
    EXPECT_EQ(s.capacity, 0);
    EXPECT_EQ(s.size, static_cast<int>(sizeof bytes));
    EXPECT_EQ(s.readInt32(), 0x12345678);
    EXPECT_EQ(s.readInt16(), -2); // sign-extended
    EXPECT_EQ(s.readFloat(), 1.5f);
    uint32_t into = 0;
    s.readInto32(&into);
    EXPECT_EQ(into, 0xdeadbeefu);
    char three[3];
    s.readBytes(three, 3);
    EXPECT_EQ(std::string(three, 3), "xyz");
    EXPECT_EQ(s.bytesLeft(), 0);
    EXPECT_FALSE(s.overrun());
}

TEST(ReadStream, ReadsPastTheEndStopThere)
{
    const unsigned char bytes[] = {0x01, 0x02};
    ReadStream s(bytes, sizeof bytes);
    EXPECT_EQ(s.readInt32(), 0x0201); // missing bytes read as zero
    EXPECT_TRUE(s.overrun());
    EXPECT_EQ(s.cursor, s.data + 2);
    EXPECT_EQ(s.readInt16(), 0);
    EXPECT_EQ(s.readString(), "");

    // A null pointer with length 0 is a valid empty stream: reads give zero or an empty string.
    ReadStream empty(nullptr, 0);
    EXPECT_EQ(empty.readInt32(), 0);
    EXPECT_EQ(empty.readString(), "");
    EXPECT_EQ(empty.bytesLeft(), 0);
}

TEST(ReadStream, StringsEndAtZeroOrTheEnd)
{
    const char bytes[] = {'a', 'b', 0, 0, 'c', 'd'};
    ReadStream s(bytes, sizeof bytes);
    EXPECT_EQ(s.readString(), "ab");
    EXPECT_EQ(s.readString(), ""); // an empty string, its zero consumed
    std::string rest;
    s.readString(rest);
    EXPECT_EQ(rest, "cd");
    EXPECT_EQ(s.cursor, s.data + sizeof bytes);
    EXPECT_EQ(s.readString(), "");
    // Reaching the end inside a string is a normal stop, so the flag stays clear, whereas
    // readInt32 on two bytes sets it.
    EXPECT_FALSE(s.overrun());
}

TEST(ReadStream, Lines)
{
    struct Case {
        std::string bytes;
        // Counts the terminator: with 3, "abcd" comes back as "ab" and then "cd".
        int bufferSize;
        std::vector<std::string> lines; // read in turn
    } cases[] = {
        {"ab\r\n\r\ncd", 64, {"ab", "cd", ""}},
        {"abcd\n", 3, {"ab", "cd", ""}},
        {"one\ntwo\rthree", 64, {"one", "two", "three", ""}},
        // a zero byte stops the line and is not consumed, so it comes back
        {std::string("a\0b", 3), 64, {"a", "", ""}},
        {"", 64, {""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        ReadStream s(c.bytes.data(), static_cast<int>(c.bytes.size()));
        for (const std::string& expected : c.lines) {
            char buffer[64];
            // The X fill makes a missing terminator visible, since the string built from the
            // buffer would run on past the line.
            std::memset(buffer, 'X', sizeof buffer);
            int n = readStreamLine(s, buffer, c.bufferSize);
            EXPECT_EQ(n, static_cast<int>(expected.size()));
            EXPECT_EQ(std::string(buffer), expected);
        }
    }
}
