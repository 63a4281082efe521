/*
 * Gives model tests a temporary resource directory and helpers for locating and changing parts of
 * a chunked file. The fixture's write methods store files there and reindex, so that the resource
 * lookup finds them. A test can read a file back as bytes, find a chunk's offsets, patch an
 * integer and write the result out again.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "tools/modeltool/ModelDescription.h"
#include "velmar/io/Files.h"

// A resource root in a fresh temporary directory, restored to "/" afterwards.
class ModelFilesTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp fills in the X characters in place, so this must be a writable array.
        char pattern[] = "/tmp/cv_models_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        dir += "/";
        setResourceRoot(dir);
    }

    void TearDown() override
    {
        setResourceRoot("/");
        std::string command = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }

    std::string path(const std::string& name) const { return dir + name; }

    // Makes files written after SetUp visible to the resource lookup.
    void reindex() const { setResourceRoot(dir); }

    void writeBytes(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        std::ofstream out(path(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the bytes, so the file is complete before the lookup is refreshed.
        out.close();
        reindex();
    }

    void writeText(const std::string& name, const std::string& text) const
    {
        writeBytes(name, std::vector<uint8_t>(text.begin(), text.end()));
    }

    std::vector<uint8_t> readBytes(const std::string& name) const
    {
        std::ifstream in(path(name), std::ios::binary);
        std::stringstream s;
        // A missing file gives an empty vector, not a failure.
        s << in.rdbuf();
        std::string text = s.str();
        return std::vector<uint8_t>(text.begin(), text.end());
    }

    // The model and its descriptor, written by the tool.
    void writeModel(const ModelSource& source, const std::string& name) const
    {
        std::string error;
        // A failed assertion leaves only this method; the calling test carries on.
        ASSERT_TRUE(writeModelFiles(source, path(name), error)) << error;
        reindex();
    }

    std::string dir;
};

// Chunk positions of a chunked file: where each table entry and body starts.
struct ChunkPlace {
    std::string tag;
    int32_t size = 0;
    size_t entry = 0;  // offset of the table entry
    size_t body = 0;   // offset of the body
};

inline std::vector<ChunkPlace> chunkPlaces(const std::vector<uint8_t>& file)
{
    std::vector<ChunkPlace> places;
    int32_t count = 0;
    std::memcpy(&count, file.data() + 9, 4);
    // The first ten table entries always take 80 bytes, and further ones follow from offset 93.
    // With 12 chunks the bodies start at 13 + 80 + 16 = 109, and the last entry is at 101.
    size_t body = 13 + 80 + (count > 10 ? 8 * size_t(count - 10) : 0);
    for (int32_t i = 0; i < count; ++i) {
        ChunkPlace place;
        place.entry = i < 10 ? 13 + 8 * size_t(i) : 93 + 8 * size_t(i - 10);
        place.tag.assign(reinterpret_cast<const char*>(file.data() + place.entry), 4);
        std::memcpy(&place.size, file.data() + place.entry + 4, 4);
        place.body = body;
        // Bodies lie back to back in table order, so each starts where the sizes before it end.
        body += size_t(place.size);
        places.push_back(place);
    }
    return places;
}

inline ChunkPlace chunkNamed(const std::vector<ChunkPlace>& places, const std::string& tag)
{
    for (const ChunkPlace& place : places)
        if (place.tag == tag)
            return place;
    // This does not stop the test: the caller gets offsets of 0, which point at the file's start.
    ADD_FAILURE() << "no chunk " << tag;
    return ChunkPlace();
}

// The four bytes must already exist, as the vector is not grown. Copying works at unaligned
// offsets such as 17.
inline void putInt32(std::vector<uint8_t>& bytes, size_t at, int32_t value)
{
    std::memcpy(bytes.data() + at, &value, 4);
}

inline int32_t getInt32(const std::vector<uint8_t>& bytes, size_t at)
{
    int32_t value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}
