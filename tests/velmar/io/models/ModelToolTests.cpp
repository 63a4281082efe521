#include "tests/velmar/io/models/ModelTestSupport.h"

#include <sys/wait.h>

#include "velmar/engine/render/IndexBuffer.h"
#include "velmar/io/images/TextureCache.h"
#include "velmar/io/models/VelmarModelMaterial.h"
#include "velmar/io/models/VelmarModelMaterialMap.h"
#include "velmar/io/models/Vqb2Collection.h"
#include "velmar/io/models/Vqb2Model.h"

namespace {

const char* const crateDescription = R"({
  "quantisation": {"offset": 0, "scale": 100},
  "storedFrames": [0, 8],
  "frameCount": 12,
  "cullBackFaces": 1,
  "materials": [
    {"name": "wood", "glossiness": 0.25, "maps": [
      {"name": "Diffuse Color", "texture": "tool_wood.png", "channel": 0},
      {"name": "Normal", "texture": "tool_wood_n.png", "channel": 0}]}
  ],
  "textureSets": [{"base": "tool_wood.png", "variants": ["tool_wood_dark.png"]}],
  "animations": {"open": {"start": 0, "end": 8}, "shut": {"start": 9, "end": 11}},
  "meshes": [
    {"name": "lid", "shape": "box", "size": [2, 0.5, 1], "centre": [0, 1.25, 0],
     "motion": [0, 0, 0, 0, 0.5, -0.25], "lightmap": {"channel": 1, "texture": "tool_light.png"}},
    {"name": "base", "shape": "triangles", "positions": [0, 0, 0, 1, 0, 0, 0, 1, 0],
     "uvs": [0, 0, 1, 0, 0, 1], "indices": [0, 1, 2], "indexType": "byte", "colors": 1}
  ],
  "dummies": [{"name": "handle", "records": [0, 1.5, 0.5, 0, 90, 0]}]
})";

class ModelToolTest : public ModelFilesTest {
protected:
    bool write(const std::string& description, const std::string& name, std::string& error)
    {
        ModelSource source;
        if (!parseModelDescription(description, source, error))
            return false;
        bool ok = writeModelFiles(source, path(name), error);
        reindex();
        return ok;
    }
};

TEST_F(ModelToolTest, DescriptionBecomesALoadableModel)
{
    std::string error;
    ASSERT_TRUE(write(crateDescription, "crate.vqb2", error)) << error;
    Vqb2Collection crate;
    ASSERT_TRUE(crate.load("crate.vqb2"));
    EXPECT_EQ(crate.quantScale, 100.0f);
    EXPECT_EQ(crate.storedFrameCount, 2);
    EXPECT_EQ(crate.frameCount, 12);
    EXPECT_EQ(crate.getFrameIndex(7.0f), 0);
    EXPECT_EQ(crate.getFrameIndex(8.0f), 1);
    EXPECT_TRUE(crate.cullBackFaces);
    EXPECT_EQ(crate.textureSetCount, 2u);
    ASSERT_EQ(crate.materials.size(), 1u);
    EXPECT_EQ(crate.materials[0]->glossiness, 0.25f);
    EXPECT_EQ(crate.materials[0]->getMap(MapDiffuseColor)->getTexture(1), getTextureEntry("tool_wood_dark.png"));

    ASSERT_EQ(crate.meshes.size(), 2u);
    const VelmarModel& lid = *crate.meshes[0];
    EXPECT_EQ(lid.name, "lid");
    EXPECT_EQ(lid.vertexCount, 24u);
    EXPECT_EQ(lid.getTriangleCount(), 12);
    EXPECT_EQ(lid.streams[StreamPosition].dataFrameCount, 2);
    EXPECT_EQ(lid.lightmapChannel, 1);
    EXPECT_TRUE(lid.streams[StreamLightmapUV].getData());
    EXPECT_TRUE(lid.streams[StreamDiffuseUV].getData());
    // The lid's box at the second stored frame: 0.5 up and 0.25 back; stored
    // in hundredths, read back in model units.
    Vec3 lo, hi;
    lid.getFrameBounds(1, 1.0f, lo, hi);
    EXPECT_FLOAT_EQ(lo.x, -1.0f);
    EXPECT_FLOAT_EQ(lo.y, 1.5f);
    EXPECT_FLOAT_EQ(hi.y, 2.0f);
    EXPECT_FLOAT_EQ(lo.z, -0.75f);
    EXPECT_FLOAT_EQ(hi.z, 0.25f);
    const VelmarModel& base = *crate.meshes[1];
    EXPECT_EQ(base.indexBuffer->indexType, 5121u);
    EXPECT_EQ(base.streams[StreamColor].components, 4);
    EXPECT_EQ(static_cast<const float*>(static_cast<const void*>(base.streams[StreamDiffuseUV].getData()))[2], 1.0f);

    Vec3 position, rotation;
    crate.getDummyTransform("handle", 10.0f, position, rotation);
    EXPECT_EQ(position.y, 1.5f);
    EXPECT_EQ(rotation.y, 90.0f);
    const Data& animations = crate.descriptor.children.at("animations");
    EXPECT_EQ(animations.children.at("shut").children.at("end").intValue, 11);
}

TEST_F(ModelToolTest, OutputIsTheSameEveryTime)
{
    std::string error;
    ASSERT_TRUE(write(crateDescription, "one.vqb2", error)) << error;
    ASSERT_TRUE(write(crateDescription, "two.vqb2", error)) << error;
    EXPECT_EQ(readBytes("one.vqb2"), readBytes("two.vqb2"));
    EXPECT_EQ(readBytes("one.xml"), readBytes("two.xml"));
}

TEST_F(ModelToolTest, FaultyDescriptionsAreRefusedWithAReason)
{
    const std::string material =
        R"("materials": [{"name": "m", "maps": [{"name": "Diffuse Color", "texture": "t.png"}]}])";
    struct Case {
        const char* what;
        std::string description;
        const char* reason;
    } cases[] = {
        {"unknown map", R"({"materials": [{"name": "m", "maps": [{"name": "Shine"}]}]})", "unknown map"},
        {"unknown shape", "{" + material + R"(, "meshes": [{"name": "a", "shape": "cone"}]})", "unknown shape"},
        {"index beyond vertices",
         "{" + material + R"(, "meshes": [{"name": "a", "shape": "triangles", "positions": [0,0,0], "indices": [0,0,1]}]})",
         "beyond"},
        {"motion of the wrong length", "{" + material + R"(, "storedFrames": [0, 4], "meshes": [{"name": "a", "motion": [1, 2]}]})",
         "motion"},
        {"texture coordinates without a map",
         R"({"materials": [{"name": "m"}], "meshes": [{"name": "a"}]})", "texture coordinates"},
        {"no such material", "{" + material + R"(, "meshes": [{"name": "a", "material": 3}]})", "material"},
        {"stored frames out of order", "{" + material + R"(, "storedFrames": [0, 5, 5]})", "ascend"},
        {"markup in a name", R"({"materials": [{"name": "a<b"}]})", "descriptor"},
        {"zero scale", R"({"quantisation": {"scale": 0}})", "quantisation"},
        {"dummy record of five numbers", R"({"dummies": [{"name": "d", "records": [1, 2, 3, 4, 5]}]})", "six numbers"},
        {"broken text", R"({"materials": [)", "description"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(write(c.description, "bad.vqb2", error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST_F(ModelToolTest, CommandLineWritesTheModelOrSaysWhy)
{
    writeText("crate.json", crateDescription);
    std::string tool = MODELTOOL_PATH;
    auto run = [&](const std::string& arguments) {
        int status = std::system((tool + " " + arguments + " 2>/dev/null").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(run(path("crate.json") + " " + path("cli.vqb2")), 0);
    reindex();
    Vqb2Collection loaded;
    EXPECT_TRUE(loaded.load("cli.vqb2"));
    EXPECT_EQ(run(path("missing.json") + " " + path("x.vqb2")), 1);
    EXPECT_EQ(run(""), 2);
    EXPECT_EQ(run("--seeds " + path("seeds")), 1);  // the folder does not exist
}

}  // namespace
