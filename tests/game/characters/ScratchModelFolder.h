#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "tools/modeltool/ModelDescription.h"
#include "velmar/io/Files.h"
#include "velmar/io/models/ModelCache.h"
#include "velmar/io/models/ModelData.h"

// Models with named points written to a scratch resource folder, so that the
// game loads them by the names its tables give: a 2-unit box with an "idle"
// clip over stored frames 0 and 10, each point given once or per frame.
struct ScratchModelFolder {
    void open(const char* pattern)
    {
        std::string name = pattern;
        name += "_XXXXXX";
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        dir = name + "/";
    }

    // Once every model is written, before anything loads one: the folder
    // becomes the resource root.
    void mount() const
    {
        setResourceRoot(dir);
        modelCache().clear();
    }

    void close()
    {
        modelCache().clear();
        setResourceRoot("/");
        if (!dir.empty()) {
            EXPECT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
        }
    }

    void write(const std::string& name, std::vector<ModelSourceDummy> dummies) const
    {
        ModelSource source;
        source.storedFrames = {0, 10};
        source.frameCount = 11;
        ModelSourceMaterial plain;
        plain.name = "plain";
        source.materials = {plain};
        ModelSourceMesh box;
        box.name = "box";
        box.size[0] = box.size[1] = box.size[2] = 2.0f;
        box.positionType = "float";
        box.uvs2 = false;
        source.meshes = {box};
        source.animations["idle"] = {0, 10};
        source.dummies = std::move(dummies);
        std::string error;
        ASSERT_TRUE(writeModelFiles(source, dir + name, error)) << error;
    }

    std::string dir;
};
