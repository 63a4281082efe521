/*
 * Checks the 128-bit shader feature key as plain data: the define text built from it, the feature
 * values read out of it and the test for any feature at all. The kind in the top four bits of word
 * 0 selects the layout, so the same bit can mean different things under different kinds. A last
 * test covers the lookup of names in the GL extension string.
 */
#include <gtest/gtest.h>

#include <string>

#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/ShaderFeatureKey.h"

namespace {

constexpr uint64_t bit(int n)
{
    // The 64-bit one is needed because the tests shift by as much as 59, which would overflow an
    // int.
    return 1ull << n;
}

constexpr uint64_t kind(int k)
{
    // The kind fills bits 60 to 63, so k has to lie within 0 to 15. Bit 59 is the highest one left
    // for features.
    return static_cast<uint64_t>(k) << 60;
}

// This text closes the header in every case below, and a key without features yields nothing else.
const std::string kTail = "\n#define SHADER_VERSION 10\n";

struct HeaderCase {
    const char* what;
    ShaderFeatureKey key;
    std::string header;
};

TEST(ShaderFeatureKey, KeysBecomeTheExactHeaderText)
{
    // Text order is not always bit order: the value 3 with bits 5 and 4 gives the light count,
    // then lighting (bit 5), then fog (bit 4). A numeric field that is zero writes no line, as the
    // blur case without a radius shows.
    const HeaderCase cases[] = {
        {"no features", ShaderFeatureKey(kind(0), 0), kTail},
        {"kind bits alone", ShaderFeatureKey(kind(3), 0), kTail},
        {"three lights, lighting and fog", ShaderFeatureKey(3 | bit(5) | bit(4), 0),
         "#define NUM_LIGHTS 3\n#define LIGHTING_ENABLED 1\n#define FOG_ENABLED 1\n" + kTail},
        {"global colour is written before the texture", ShaderFeatureKey(bit(6) | bit(7), 0),
         "#define GLOBAL_COLOR 1\n#define TEXTURE_ENABLED 1\n" + kTail},
        {"cascade number 2 still writes the one-cascade line", ShaderFeatureKey(2ull << 36, 0),
         "#define ONE_SHADOW_CASCADE_ENABLED 1\n" + kTail},
        {"value fields and word 1", ShaderFeatureKey((3ull << 26) | bit(52), (2ull << 6) | bit(10)),
         "#define NUM_DIFFUSE_MIXES 3\n#define DISCRETE_ALPHA_ENABLED 1\n#define NUM_NORMAL_MAP_MIXES 2\n"
         "#define PIXEL_LIGHT_DIR_FIELD_ENABLED 1\n" + kTail},
        {"bit 59 of word 0 and bits 0 and 5 of word 1", ShaderFeatureKey(bit(59), bit(0) | bit(5)),
         "#define GBUFFER_DL_FBO_FETCH 1\n#define GBUFFER_DL_24_BIT_DEPTH 1\n#define REFLECTION_USES_LOD 1\n" + kTail},
        {"blur without a radius", ShaderFeatureKey(kind(4) | bit(8) | bit(9), 0),
         "#define STAGE_GENERATE_BLOOM 1\n#define STAGE_BLUR_X 1\n" + kTail},
        {"blur radius and final blend", ShaderFeatureKey(kind(4) | 5 | bit(11), 0),
         "#define BLUR_KERNEL_RADIUS 5\n#define STAGE_FINAL_BLEND 1\n" + kTail},
        {"deferred light bits in bit order", ShaderFeatureKey(kind(5) | bit(22) | bit(3) | bit(0), 0),
         "#define DL_INCLUDE_GLOBAL_AMBIENT 1\n#define DL_POSITIONAL_LIGHT 1\n#define DL_SPOT_LIGHT 1\n" + kTail},
        {"kinds 6 to 15 have no features", ShaderFeatureKey(kind(7) | bit(5) | bit(6), bit(3)), kTail},
    };
    for (const HeaderCase& c : cases)
        EXPECT_EQ(buildShaderDefines(c.key), c.header) << c.what;
}

TEST(ShaderFeatureKey, FeatureValuesFollowTheLayoutOfTheKind)
{
    // The second argument is a feature index, not a bit number: index 2 reads bit 5, index 1 reads
    // bit 4 and index 23 reads the field at bit 26.
    const ShaderFeatureKey material((2ull << 36) | 7 | bit(5) | (2ull << 26), 3ull << 6);
    EXPECT_EQ(getShaderFeature(material, 0), 7);   // light count
    EXPECT_EQ(getShaderFeature(material, 2), 1);   // lighting
    EXPECT_EQ(getShaderFeature(material, 1), 0);   // fog
    EXPECT_EQ(getShaderFeature(material, 23), 2);  // diffuse mixes
    EXPECT_EQ(getShaderFeature(material, 32), 2);  // the 3-bit cascade field
    EXPECT_EQ(getShaderFeature(material, 61), 3);  // normal-map mixes
    EXPECT_EQ(getShaderFeature(material, 59), 0);  // no field
    EXPECT_EQ(getShaderFeature(material, 65), 0);  // outside the layout

    // Under kind 4 index 0 is the blur radius, so the low bits give 9, and index 5 reads bit 12.
    const ShaderFeatureKey blur(kind(4) | 9 | bit(12), 0);
    EXPECT_EQ(getShaderFeature(blur, 0), 9);
    EXPECT_EQ(getShaderFeature(blur, 5), 1);
    EXPECT_EQ(getShaderFeature(blur, 2), 0);

    const ShaderFeatureKey deferred(kind(5) | bit(18), 0);
    EXPECT_EQ(getShaderFeature(deferred, 18), 1);
    EXPECT_EQ(getShaderFeature(deferred, 23), 0);

    // Kind 9 has no layout, so even a key full of set bits reads as 0.
    EXPECT_EQ(getShaderFeature(ShaderFeatureKey(kind(9) | 0xFF, ~0ull), 0), 0);
}

TEST(ShaderFeatureKey, FeaturesIgnoreTheKindBits)
{
    // Kind 15 sets all four kind bits and still counts as empty, while bit 59 right below them
    // counts as a feature.
    EXPECT_FALSE(ShaderFeatureKey(kind(15), 0).hasFeatures());
    EXPECT_TRUE(ShaderFeatureKey(kind(1) | bit(59), 0).hasFeatures());
    EXPECT_TRUE(ShaderFeatureKey(0, bit(10)).hasFeatures());
}

TEST(GLExtensionString, NameMustBeFollowedByABlank)
{
    setGLExtensionsString("GL_EXT_texture_rg GL_OES_depth_texture");
    EXPECT_TRUE(hasGLExtension("GL_EXT_texture_rg"));
    EXPECT_TRUE(hasGLExtension("EXT_texture_rg")) << "a name matches inside a longer one";
    EXPECT_FALSE(hasGLExtension("GL_OES_depth_texture")) << "the last word has no trailing blank";
    // The string is shared beyond this test, so the names set above are removed again.
    setGLExtensionsString("");
}

}  // namespace
