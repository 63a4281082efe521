#pragma once

// A resource root of its own for a test: files are written into a fresh
// directory that becomes the resource root, and everything is undone after.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "velmar/engine/core/EngineOptions.h"
#include "velmar/engine/graphics/TextureFormats.h"
#include "velmar/io/Files.h"
#include "velmar/io/images/TextureContainers.h"

namespace texturetest {

class TestResources {
public:
    TestResources()
    {
        char pattern[] = "/tmp/cv-textures-XXXXXX";
        if (mkdtemp(pattern) != nullptr)
            dir = pattern;
    }
    ~TestResources()
    {
        for (const std::string& file : files)
            std::remove(file.c_str());
        rmdir(dir.c_str());
        setResourceRoot("/");
        resetContainerOrder();
    }
    TestResources(const TestResources&) = delete;
    TestResources& operator=(const TestResources&) = delete;

    void add(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = dir + "/" + name;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        files.push_back(path);
    }
    void add(const std::string& name) { add(name, std::vector<uint8_t>{0}); }

    // Makes the written files the resource root; the container order is
    // taken anew on the next load, from the GPU flags as they are then.
    void use()
    {
        setResourceRoot(dir + "/");
        resetContainerOrder();
    }

    std::string path(const std::string& name) const { return dir + "/" + name; }

    std::string dir;
    std::vector<std::string> files;
};

// Sets the GPU's compressed-format flags for a test and puts the old ones back.
class GpuFormats {
public:
    explicit GpuFormats(TextureFormatSupport flags) : saved_(textureFormatSupport) { textureFormatSupport = flags; }
    ~GpuFormats() { textureFormatSupport = saved_; }

private:
    TextureFormatSupport saved_;
};

inline TextureFormatSupport noCompressedFormats()
{
    return TextureFormatSupport{};
}

}  // namespace texturetest
