/*
 * Builds real shaders on a GL context and checks the path from a name and feature key to a linked
 * program: the preamble, include files, compiling, the fallback and the tables of samplers and
 * attributes. Variants are cached by key, so the tests count GL calls to tell a lookup from a
 * build. The probe tests write their own GLSL into a temporary resource folder and load it by
 * name. Build errors go to stdout, which is captured to check the log. Context version, capability
 * flags and the GL function table are shared state, and some tests override them before a build.
 */
#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "tests/velmar/engine/graphics/GLCallCounter.h"
#include "tests/velmar/engine/graphics/GraphicsTestSupport.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/graphics/GL2ESGraphicsDriver.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/RenderTarget.h"
#include "velmar/engine/graphics/Shader.h"
#include "velmar/io/Files.h"

namespace {

constexpr uint64_t bit(int n)
{
    // Keys here use bits up to 59, so the shifted one has to be 64 bits wide.
    return 1ull << n;
}

using Shaders = GraphicsFixture;

TEST_F(Shaders, VariantsCompileOnceAndAreFoundAgain)
{
    CountingScope<&GLFunctions::compileShader> counting;
    const ShaderFeatureKey key(bit(6) | bit(51), 0);
    Shader* first = getShaderVariant(0, key);
    ASSERT_NE(first, nullptr);
    const int compiles = callsOf<&GLFunctions::compileShader>();
    // Only a lower bound holds here: base and variant take four compiles, but just two if the base
    // is already built.
    EXPECT_GE(compiles, 2) << "the base and the variant, two stages each";

    counting.reset();
    EXPECT_EQ(getShaderVariant(0, key), first);
    // Asking a variant for another key returns the variant itself. New variants have to be
    // requested from the base shader.
    EXPECT_EQ(first->getVariant(ShaderFeatureKey(bit(4), 0)), first) << "a variant answers for itself";
    Shader* base = getShaderType(0);
    EXPECT_EQ(base->getVariant(ShaderFeatureKey::ofKind(6)), base) << "kind bits alone are no features";
    EXPECT_EQ(base->getVariant(ShaderFeatureKey()), base);
    EXPECT_EQ(first->getBaseShader(), base);
    EXPECT_EQ(callsOf<&GLFunctions::compileShader>(), 0);
    EXPECT_EQ(getShaderFromRegistry(first->getRegistryIndex()), first);

    EXPECT_NE(getShaderVariant(0, ShaderFeatureKey(bit(6) | bit(51) | bit(4), 0)), first);
    // Adding bit 4 makes a new key, and with the base in place only the two stages of the variant
    // are compiled.
    EXPECT_EQ(callsOf<&GLFunctions::compileShader>(), 2);
}

TEST_F(Shaders, BuiltInTypesAndNames)
{
    EXPECT_EQ(getShaderType(6), nullptr);
    EXPECT_EQ(getShaderType(-1), nullptr);
    EXPECT_STREQ(getShaderTypeName(3), "PerPixelMultipleLights");
    EXPECT_STREQ(getShaderTypeName(5), "");
    EXPECT_EQ(getShaderTypeIndex("Blur"), 4);
    EXPECT_EQ(getShaderTypeIndex("DL_NoLight"), 2);
    // The two lookups are not inverses: type 3 reports this name, but searching for the name finds
    // no index.
    EXPECT_EQ(getShaderTypeIndex("PerPixelMultipleLights"), -1);

    Shader* blur = getShaderType(4);
    ASSERT_NE(blur, nullptr);
    EXPECT_EQ(blur->getName(), "Blur");
    EXPECT_EQ(blur->getKey().kind(), 4);
    EXPECT_NE(blur->getProgramName(), 0u);
    // A second request returns the same object, so built-in types are created once and then
    // shared.
    EXPECT_EQ(getShaderType(4), blur);

    Shader* byName = getShaderByName("ShadowVolumeFade");
    EXPECT_EQ(getShaderByName("ShadowVolumeFade"), byName);
    EXPECT_NE(byName->getProgramName(), 0u);
}

TEST_F(Shaders, EveryShaderBuildsForTheKeysItsUsersMake)
{
    struct Case {
        const char* name;
        ShaderFeatureKey key;
    };
    const bool es3 = glContextVersion >= 30;
    // Keys combine counts and flags in word 0. The first Blur key, for example, is kind 4 with
    // radius 8 in the low bits and bit 9 for the X direction.
    const Case cases[] = {
        {"FL_PBR", ShaderFeatureKey(3 | bit(5) | bit(4) | bit(6) | bit(8) | bit(9) | bit(33) | bit(43), 0)},
        {"FL_PBR", ShaderFeatureKey(bit(6) | bit(49) | bit(50) | bit(55) | bit(41), 0)},
        {"FL_PBR", ShaderFeatureKey(1 | bit(5) | bit(6) | bit(10) | bit(11) | bit(29) | bit(30) | bit(32) | bit(33),
                                    0)},
        {"FL_PBR", ShaderFeatureKey(bit(6) | (3ull << 26) | bit(28) | bit(52) | bit(34) | (1ull << 36), 0)},
        {"PerPixelMultipleLights", ShaderFeatureKey(2 | bit(5) | bit(6) | bit(4) | bit(43), 0)},
        {"Blur", ShaderFeatureKey(ShaderFeatureKey::ofKind(4).word0 | 8 | bit(9), 0)},
        {"Blur", ShaderFeatureKey(ShaderFeatureKey::ofKind(4).word0 | bit(8) | bit(11) | bit(12), 0)},
        {"DL_FirstPass", ShaderFeatureKey(ShaderFeatureKey::ofKind(1).word0 | bit(6) | bit(33), 0)},
        {"DL_NoLight", ShaderFeatureKey(ShaderFeatureKey::ofKind(2).word0 | bit(6), 0)},
        {"DL_DefaultLight", ShaderFeatureKey(ShaderFeatureKey::ofKind(5).word0 | bit(0) | bit(3) | bit(6) | bit(17) |
                                                 bit(22),
                                             0)},
        {"DL_Reflections", ShaderFeatureKey(ShaderFeatureKey::ofKind(5).word0 | bit(5) | bit(14), 0)},
        {"ShadowVolume", ShaderFeatureKey()},
        {"ShadowVolumeFade", ShaderFeatureKey()},
    };
    for (const Case& c : cases) {
        // Build errors are printed to stdout, so each build runs under capture. An empty log is
        // then part of the proof that no fallback took place.
        testing::internal::CaptureStdout();
        Shader* shader = getShaderVariantByName(c.name, c.key);
        const std::string log = testing::internal::GetCapturedStdout();
        ASSERT_NE(shader, nullptr) << c.name;
        EXPECT_NE(shader->getProgramName(), 0u) << c.name;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        const bool needs300 = std::string(c.name).rfind("DL_", 0) == 0;
        // The last condition covers an ES 2 context whose driver accepts GLSL ES 3.00 anyway. A
        // deferred shader that kept its name there also has to have an empty log.
        if (es3 || !needs300 || shader->getName() == c.name) {
            EXPECT_EQ(shader->getName(), c.name) << c.name << " fell back:\n" << log;
            EXPECT_EQ(log, "") << c.name;
        } else {
            // An ES 2 driver without GLSL ES 3.00 makes the deferred shaders fall back.
            EXPECT_EQ(shader->getName(), "PerPixelMultipleLights") << c.name;
        }
    }
}

TEST_F(Shaders, PreamblesAreExactPerContextVersion)
{
    const ShaderFeatureKey key(bit(6) | bit(51), 0);
    const std::string header = buildShaderDefines(key);
    ASSERT_EQ(header, "#define TEXTURE_ENABLED 1\n#define SKIP_TRANSFORM_ENABLED 1\n\n#define SHADER_VERSION 10\n");

    // GLSL wants the version directive ahead of all other code, so it comes first. The preamble's
    // own lines end in CR LF, while the define block in the middle keeps its plain LF.
    const std::string es3Fragment = "#version 300 es\r\n#define FRAGMENT_SHADER 1\r\n#define VERSION 300\r\n"
                                    "#define ENGINE_VERSION 300\r\n" +
                                    header + "\r\n\r\n";
    // GLSL 1.00 gets no version line. VERSION follows the language chosen for the shader, whereas
    // ENGINE_VERSION stays at 300 in both texts. The .vsh ending selects VERTEX_SHADER.
    const std::string es2Vertex = "#define VERTEX_SHADER 1\r\n#define VERSION 200\r\n#define ENGINE_VERSION 300\r\n" +
                                  header + "\r\n\r\n";
    EXPECT_EQ(buildShaderPreamble("FL_PBR", key, 300, false, "FL_PBR.fsh"), es3Fragment);
    EXPECT_EQ(buildShaderPreamble("FL_PBR", key, 200, false, "FL_PBR.vsh"), es2Vertex);
    // Version 300 is asked for, but the forced flag wins and the text equals the one for 200.
    EXPECT_EQ(buildShaderPreamble("FL_PBR", key, 300, true, "FL_PBR.vsh"), es2Vertex)
        << "a forced shader gets neither the version line nor extensions";

    // Kind 2 with bit 59 reads the framebuffer in GLSL ES 3.00.
    const ShaderFeatureKey fetch(ShaderFeatureKey::ofKind(2).word0 | bit(59), 0);
    EXPECT_EQ(buildShaderPreamble("DL_NoLight", fetch, 300, false, "DL_NoLight.fsh"),
              "#version 300 es\r\n#extension GL_EXT_shader_framebuffer_fetch : require\r\n"
              "#define FRAGMENT_SHADER 1\r\n#define VERSION 300\r\n#define USE_EXT_FBO_FETCH 1\r\n"
              "#define ENGINE_VERSION 300\r\n" +
                  buildShaderDefines(fetch) + "\r\n\r\n");

    // The GLSL 1.00 extension lines follow the capabilities.
    const uint8_t savedSamplers = graphics->supportsShadowSamplers;
    const uint8_t savedLod = graphics->supportsShaderTextureLod;
    // Both flags are switched on by hand so that the expected text does not depend on the driver
    // running the test.
    graphics->supportsShadowSamplers = 1;
    graphics->supportsShaderTextureLod = 1;
    const ShaderFeatureKey shadowed(bit(34) | bit(39) | bit(29), bit(5));
    EXPECT_EQ(buildShaderPreamble("FL_PBR", shadowed, 200, false, "FL_PBR.fsh"),
              "#extension GL_EXT_shadow_samplers : require\r\n#extension GL_EXT_shader_texture_lod : require\r\n"
              "#define FRAGMENT_SHADER 1\r\n#define VERSION 200\r\n#define ENGINE_VERSION 300\r\n" +
                  buildShaderDefines(shadowed) + "\r\n\r\n");
    EXPECT_EQ(buildShaderPreamble("FL_PBR", shadowed, 200, false, "FL_PBR.vsh").find("#extension"),
              std::string::npos)
        << "only fragment files get them";
    // Only EXPECT checks come after the flags were changed, so this restore is reached even when
    // one of them fails.
    graphics->supportsShadowSamplers = savedSamplers;
    graphics->supportsShaderTextureLod = savedLod;

    const Shader* built = getShaderVariant(0, key);
    // This overload takes name, key and version from the built shader, so the expected text
    // depends on the context it was built for.
    EXPECT_EQ(buildShaderPreamble(*built, "FL_PBR.fsh"),
              glContextVersion >= 30 ? es3Fragment
                                     : "#define FRAGMENT_SHADER 1\r\n#define VERSION 200\r\n"
                                       "#define ENGINE_VERSION 300\r\n" + header + "\r\n\r\n");
}

TEST_F(Shaders, GlslVersionFollowsTheContextAndTheName)
{
    const ShaderFeatureKey plain(bit(6), 0);
    const ShaderFeatureKey bit59(bit(59), 0);
    // On an ES 3 context every name gets 300, so the rules by name below can be checked only on an
    // older context.
    if (glContextVersion >= 30) {
        EXPECT_EQ(chooseShaderGlslVersion("Anything", plain), 300);
        return;
    }
    EXPECT_EQ(chooseShaderGlslVersion("FL_PBR", plain), 200);
    // Bit 59 raises this shader to 300 on an ES 2 context. Blur, checked below with the same bit,
    // ignores it.
    EXPECT_EQ(chooseShaderGlslVersion("FL_PBR", bit59), 300);
    EXPECT_EQ(chooseShaderGlslVersion("PerPixelMultipleLights", bit59), 300);
    EXPECT_EQ(chooseShaderGlslVersion("Blur", bit59), 200);
    EXPECT_EQ(chooseShaderGlslVersion("DL_FirstPass", plain), 300);
    // The name has no DL_ prefix, so here the word Deferred inside it is what asks for 300.
    EXPECT_EQ(chooseShaderGlslVersion("MyDeferredThing", plain), 300);
    // For this shader bit 14 decides: with it the version is 300, and with bit 6 alone it stays
    // 200.
    EXPECT_EQ(chooseShaderGlslVersion("ShadowVolume", ShaderFeatureKey(bit(14), 0)), 300);
    EXPECT_EQ(chooseShaderGlslVersion("ShadowVolume", plain), 200);
}

TEST_F(Shaders, FeatureSourceTextGoesInOnceForTheLowestFeature)
{
    // The first argument is a feature index, not a bit: source 10 belongs to bit 13 and source 11
    // to bit 14.
    setShaderFeatureSource(10, "#define FROM_CUSTOM_STATE_2 1");
    setShaderFeatureSource(11, "#define FROM_CUSTOM_STATE_3 1");
    const ShaderFeatureKey both(bit(13) | bit(14), 0);
    const std::string preamble = buildShaderPreamble("FL_PBR", both, 300, false, "FL_PBR.fsh");
    // The text starts after a blank line at the end of the preamble and is closed with a newline,
    // so the shader file cannot run on from its last line.
    EXPECT_NE(preamble.find("\r\n\r\n#define FROM_CUSTOM_STATE_2 1\n"), std::string::npos);
    EXPECT_EQ(preamble.find("FROM_CUSTOM_STATE_3"), std::string::npos);
    // With bit 14 alone the second text is used, which shows that it was registered and had only
    // lost to the lower feature.
    EXPECT_NE(buildShaderPreamble("FL_PBR", ShaderFeatureKey(bit(14), 0), 300, false, "FL_PBR.fsh")
                  .find("FROM_CUSTOM_STATE_3"),
              std::string::npos);
}

TEST_F(Shaders, ABrokenVariantIsLoggedAndFallsBack)
{
    // Custom state 4's snippet is not GLSL, so every variant with it fails.
    setShaderFeatureSource(12, "this is not a shader;");
    // Bit 15 pulls in the broken text. Bits 6 and 51 are ordinary features, added to see which of
    // them the fallback keeps.
    const ShaderFeatureKey broken(bit(15) | bit(6) | bit(51), 0);
    testing::internal::CaptureStdout();
    Shader* shader = getShaderVariant(0, broken);
    const std::string log = testing::internal::GetCapturedStdout();

    ASSERT_NE(shader, nullptr);
    EXPECT_NE(log.find("ERROR - Shader::compileFile::1413 - FL_PBR.vsh compile log: (size: "), std::string::npos)
        << log;
    EXPECT_NE(log.find("ERROR - Shader::compileFile::1418 - error loading shader\n"), std::string::npos) << log;
    EXPECT_EQ(shader->getName(), "PerPixelMultipleLights");
    EXPECT_TRUE(shader->isForcedVersion200());
    // Of bits 6, 15 and 51 only 51, SKIP_TRANSFORM_ENABLED, is left. The other two are dropped
    // from the fallback's key.
    EXPECT_EQ(shader->getKey(), ShaderFeatureKey(bit(51), 0));
    EXPECT_NE(shader->getProgramName(), 0u);
    // The fallback is stored under the key that was asked for, so a later request finds it and
    // does not return a different shader.
    EXPECT_EQ(getShaderVariant(0, broken), shader) << "still found under its first key";

    // It draws: flat global colour over the whole target.
    graphics->setGlobalColorPacked(0x00FF00FF);
    view->bind(true);
    graphics->drawScreenQuad(shader, false, 0.0f);
    // The packed colour 0x00FF00FF splits into red 0, green 255, blue 0 and alpha 255, the bytes
    // expected at the centre.
    EXPECT_EQ(pixelAt(kSize / 2, kSize / 2), (std::vector<uint8_t>{0, 255, 0, 255}));
}

// GLSL for both language versions, for the probes below.
const std::string kVertexPrelude =
    "#if VERSION >= 300\n#define PROBE_IN in\n#define PROBE_VARY out\n"
    "#else\n#define PROBE_IN attribute\n#define PROBE_VARY varying\n#endif\n";
// PROBE_VARY means out in the vertex text and in here, so both stages can declare a varying with
// the same line. GLSL ES gives fragment shaders no default float precision, hence the first line.
// VERSION is defined by the preamble put ahead of the file.
const std::string kFragmentPrelude =
    "precision mediump float;\n"
    "#if VERSION >= 300\n#define PROBE_VARY in\n#define PROBE_TEX texture\nout vec4 probeColour;\n"
    "#else\n#define PROBE_VARY varying\n#define PROBE_TEX texture2D\n#define probeColour gl_FragColor\n#endif\n";

// Shader sources written for one test into a resource folder of its own.
class ProbeShaders : public GraphicsFixture {
protected:
    // The base fixture is set up first. The process id in the folder name keeps test runs that
    // happen at the same time from sharing files. The resource root is given a trailing slash
    // because the path is handed over as a string.
    void SetUp() override
    {
        GraphicsFixture::SetUp();
        root = std::filesystem::temp_directory_path() / ("cv-shader-probe-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "shaders");
        savedRoot = resourceRoot;
        setResourceRoot(root.string() + "/");
    }
    // The old resource root is put back before the folder is deleted, so the global does not point
    // at a removed directory. The base fixture is torn down last, in reverse order of SetUp.
    void TearDown() override
    {
        setResourceRoot(savedRoot);
        std::filesystem::remove_all(root);
        GraphicsFixture::TearDown();
    }
    void write(const std::string& name, const std::string& text)
    {
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before a test loads the shader.
        std::ofstream(root / "shaders" / name) << text;
    }

    std::filesystem::path root;
    std::string savedRoot;
};

TEST_F(ProbeShaders, IncludeLinesAreFoundOnceInCommentsAndIncludes)
{
    // Only the exact form //#include counts: the line with a blank after the slashes is ignored.
    // Hidden1 to Hidden3 sit inside block comments, and AfterComment follows the end of one on the
    // same line. The repeated ProbeA line ends in CR LF. NotMe and the hidden files are not
    // written, so they must not be looked for.
    write("Probe.vsh",
          "//#include \"ProbeA.glsl\"\n"
          "// #include \"NotMe.glsl\"\n"
          "  \t/* //#include \"Hidden1.glsl\"\n"
          "//#include \"Hidden2.glsl\" */ //#include \"AfterComment.glsl\"\n"
          "\n"
          "//#include \"ProbeA.glsl\"\r\n" +
              kVertexPrelude +
              "PROBE_IN vec3 position; /* a comment that runs on\n"
          "//#include \"Hidden3.glsl\"\n"
          "*/\n"
          "void main() { gl_Position = vec4(position, 1.0); }\n");
    write("Probe.fsh", "//#include \"ProbeA.glsl\"\n" + kFragmentPrelude + "void main() { probeColour = vec4(1.0); }\n");
    // ProbeA names itself as well as ProbeB, so this checks both a nested include and a file that
    // is already listed.
    write("ProbeA.glsl", "//#include \"ProbeB.glsl\"\n//#include \"ProbeA.glsl\"\n// shared helpers\n");
    write("ProbeB.glsl", "// nothing\n");
    write("AfterComment.glsl", "// nothing either\n");

    testing::internal::CaptureStdout();
    Shader* probe = getShaderByName("Probe");
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_EQ(probe->getName(), "Probe") << log;
    // The order shows that the stage file's own includes come first and those found inside them
    // later: ProbeB is named in ProbeA, yet it follows AfterComment.
    EXPECT_EQ(probe->getIncludeList(), (std::vector<std::string>{"ProbeA.glsl", "AfterComment.glsl", "ProbeB.glsl"}));
}

TEST_F(ProbeShaders, SamplersTakeThePoolThenTheReservedUnitsAndAttributesCountTheirBytes)
{
    // Each attribute feeds an output, because a linker may drop unused ones and they would then
    // have no location to check.
    write("Probe.vsh", kVertexPrelude +
                           "PROBE_IN vec3 position;\n"
                           "PROBE_IN vec3 normal;\n"
                           "PROBE_IN vec4 color;\n"
                           "PROBE_IN vec2 textureCoordDiffuse;\n"
                           "PROBE_IN vec2 notInTheTable;\n"
                           "PROBE_VARY vec2 vCoord;\n"
                           "PROBE_VARY vec4 vColour;\n"
          "void main() {\n"
          "  vCoord = textureCoordDiffuse + notInTheTable;\n"
          "  vColour = color * normal.x;\n"
          "  gl_Position = vec4(position, 1.0);\n"
          "}\n");
    // Each sampler is read for the same reason. Using lightColors[3], the last element, keeps the
    // active size of the array at four.
    write("Probe.fsh", kFragmentPrelude +
                           "uniform sampler2D textureDiffuse;\n"
                           "uniform sampler2D textureNormalMap;\n"
          "uniform sampler2D textureSpecularMap;\n"
          "uniform sampler2D textureGlossMap;\n"
          "uniform sampler2D textureShadowMap;\n"
          "uniform sampler2D textureDepthMap;\n"
          "uniform sampler2D textureReflectionMap;\n"
          "uniform sampler2D textureMix2;\n"
          "uniform vec4 lightColors[4];\n"
          "PROBE_VARY vec2 vCoord;\n"
          "PROBE_VARY vec4 vColour;\n"
          "void main() {\n"
          "  vec4 c = PROBE_TEX(textureDiffuse, vCoord) + PROBE_TEX(textureNormalMap, vCoord)\n"
          "         + PROBE_TEX(textureSpecularMap, vCoord) + PROBE_TEX(textureGlossMap, vCoord)\n"
          "         + PROBE_TEX(textureShadowMap, vCoord) + PROBE_TEX(textureDepthMap, vCoord)\n"
          "         + PROBE_TEX(textureReflectionMap, vCoord) + PROBE_TEX(textureMix2, vCoord);\n"
          "  probeColour = c * vColour + lightColors[0] + lightColors[3];\n"
          "}\n");
    // This limits the shader to eight units. It has to be set before the build, since units are
    // handed out while the shader loads.
    graphics->hasMoreThanEightTextureUnits = 0;
    testing::internal::CaptureStdout();
    Shader* probe = getShaderByName("Probe");
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_EQ(probe->getName(), "Probe") << log;

    std::multiset<int> units;
    for (int id : {5, 13, 15, 16, 35, 36, 37, 38})
        units.insert(probe->getUnitOfUniform(id));
    // Eight samplers filling exactly 0 to 7 means that no two share a unit. Which sampler gets
    // which unit is left open.
    EXPECT_EQ(units, (std::multiset<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(probe->getSamplerCount(), 8);
    EXPECT_EQ(probe->getUnitOfTextureSlot(0), probe->getUnitOfUniform(5));
    // The reverse lookup goes from unit to texture slot. Slot numbers differ from uniform ids:
    // uniform 16 belongs to slot 14 and uniform 5 to slot 0.
    EXPECT_EQ(probe->getTextureSlotOfUnit(probe->getUnitOfUniform(16)), 14) << "the gloss map's slot";

    // Four vec4 elements of 16 bytes each make 64.
    EXPECT_EQ(probe->getUniform(Shader::kUniformLightColors).byteSize, 64);
    // Position takes 12 bytes and the texture coordinate 8, which leaves 8 for normal and colour
    // together. They are thus counted by a packed size and not as the seven floats the GLSL types
    // suggest.
    EXPECT_EQ(probe->getBytesPerVertex(), 28);
    EXPECT_EQ(probe->getBatchVertexCapacity(), 387);
    // The list is indexed by location and holds null where no known attribute sits, so only the
    // non-null entries are counted.
    int located = 0;
    for (const Shader::AttributeSlot* slot : probe->getAttributesByLocation())
        located += slot != nullptr ? 1 : 0;
    EXPECT_EQ(located, 4) << "the unknown attribute has no entry";
}

TEST_F(ProbeShaders, ReservedUnitsGoToTheShadowAndTheLightMap)
{
    write("Probe.vsh", kVertexPrelude + "PROBE_IN vec3 position;\nvoid main() { gl_Position = vec4(position, 1.0); }\n");
    write("Probe.fsh", kFragmentPrelude +
                           "uniform sampler2D textureDiffuse;\n"
                           "uniform sampler2D textureLightMap;\n"
                           "uniform sampler2D textureShadow;\n"
                           "void main() { probeColour = PROBE_TEX(textureDiffuse, vec2(0.5))"
                           " + PROBE_TEX(textureLightMap, vec2(0.5)) + PROBE_TEX(textureShadow, vec2(0.5)); }\n");
    Shader* probe = getShaderByName("Probe");
    ASSERT_EQ(probe->getName(), "Probe");
    // The shadow map gets unit 0 although it is declared last, and the light map gets 1. The
    // ordinary diffuse texture starts behind them at 2.
    EXPECT_EQ(probe->getUnitOfUniform(Shader::kUniformTextureShadow), 0);
    EXPECT_EQ(probe->getUnitOfUniform(Shader::kUniformTextureLightMap), 1);
    EXPECT_EQ(probe->getUnitOfUniform(Shader::kUniformTextureDiffuse), 2);

    // The units reach the program once, and only where they differ from 0.
    CountingScope<&GLFunctions::uniform1i> counting;
    // A uniform upload acts on the program in use, so the program has to be bound before the units
    // are sent.
    graphics->useProgram(probe);
    probe->uploadSamplerUnits();
    // GL starts sampler uniforms at 0, so the shadow map needs no call. Units 1 and 2 make two.
    EXPECT_EQ(callsOf<&GLFunctions::uniform1i>(), 2);
    probe->uploadSamplerUnits();
    // The count is a running total: still 2 after the second upload means that it sent nothing.
    EXPECT_EQ(callsOf<&GLFunctions::uniform1i>(), 2);
    GLint unit = -1;
    // The value is read back from GL, which shows that the upload reached the right location and
    // not merely that a call was made.
    glGetUniformiv(probe->getProgramName(), probe->getUniformLocation(Shader::kUniformTextureDiffuse), &unit);
    EXPECT_EQ(unit, 2);
}

TEST_F(ProbeShaders, IncludeCyclesAndLongChainsEnd)
{
    const std::string vertexBody = kVertexPrelude + "PROBE_IN vec3 position;\nvoid main() { gl_Position = vec4(position, 1.0); }\n";
    const std::string fragmentBody = kFragmentPrelude + "void main() { probeColour = vec4(1.0); }\n";
    // Two includes that include each other and themselves: each is given once.
    write("Loop.vsh", "//#include \"LoopA.glsl\"\n" + vertexBody);
    write("Loop.fsh", fragmentBody);
    write("LoopA.glsl", "//#include \"LoopB.glsl\"\n");
    // LoopB leads back to LoopA and to itself. Both are listed by then, so the search ends.
    write("LoopB.glsl", "//#include \"LoopA.glsl\"\n//#include \"LoopB.glsl\"\n");
    testing::internal::CaptureStdout();
    Shader* loop = getShaderByName("Loop");
    std::string log = testing::internal::GetCapturedStdout();
    ASSERT_EQ(loop->getName(), "Loop") << log;
    EXPECT_EQ(loop->getIncludeList(), (std::vector<std::string>{"LoopA.glsl", "LoopB.glsl"}));
    EXPECT_NE(loop->getProgramName(), 0u);

    // A stage file that includes itself would hand the compiler its text twice.
    write("Self.vsh", "//#include \"Self.vsh\"\n" + vertexBody);
    write("Self.fsh", fragmentBody);
    testing::internal::CaptureStdout();
    Shader* self = getShaderByName("Self");
    log = testing::internal::GetCapturedStdout();
    // The stage file's text appears twice and main is defined twice, so the failure comes from the
    // compiler and not from the include search.
    EXPECT_NE(log.find("Self.vsh compile log"), std::string::npos) << log;
    EXPECT_NE(log.find("ERROR - Shader::compileFile::1418 - error loading shader"), std::string::npos) << log;
    EXPECT_NE(self->getName(), "Self") << "it fell back";

    // A chain of twenty includes stops at eight with one error; the shader does not build.
    write("Chain.vsh", "//#include \"Chain0.glsl\"\n" + vertexBody);
    write("Chain.fsh", fragmentBody);
    // Each file names the next, so the chain only becomes known one step at a time. Chain0 to
    // Chain7 fill the eight places and Chain8 is the first one refused.
    for (int i = 0; i < 20; ++i)
        write("Chain" + std::to_string(i) + ".glsl", "//#include \"Chain" + std::to_string(i + 1) + ".glsl\"\n");
    CountingScope<&GLFunctions::compileShader> counting;
    testing::internal::CaptureStdout();
    Shader* chain = getShaderByName("Chain");
    log = testing::internal::GetCapturedStdout();
    const std::string refused = "Chain: more than 8 include files, \"Chain8.glsl\" refused";
    ASSERT_NE(log.find(refused), std::string::npos) << log;
    // The second search starts one character past the first hit, so it finds only a repeated
    // message.
    EXPECT_EQ(log.find(refused, log.find(refused) + 1), std::string::npos) << "logged once";
    // The name Chain9 appears only inside Chain8, so its absence from the log fits with Chain8 not
    // having been opened.
    EXPECT_EQ(log.find("Chain9.glsl"), std::string::npos) << "nothing past the limit is read";
    EXPECT_NE(log.find("Chain.vsh has too many include files"), std::string::npos) << log;
    EXPECT_NE(chain->getName(), "Chain");
    EXPECT_LE(callsOf<&GLFunctions::compileShader>(), 1) << "only the fallback reached the compiler";
}

// Attribute locations as a driver that places two attributes out of range reports them.
GLint (*realAttribLocation)(GLuint, const GLchar*) = nullptr;
// 1000 lies far above a usual attribute limit, and -7 is negative without being -1, which GL uses
// for an attribute that is not active. Other names go to the driver's own function, so
// realAttribLocation has to be filled first.
GLint strayAttribLocation(GLuint program, const GLchar* attribute)
{
    if (std::string(attribute) == "normal")
        return 1000;
    if (std::string(attribute) == "color")
        return -7;
    return realAttribLocation(program, attribute);
}

TEST_F(ProbeShaders, AttributeLocationsOutsideTheDriversRangeAreRefused)
{
    write("Probe.vsh", kVertexPrelude +
                           "PROBE_IN vec3 position;\n"
                           "PROBE_IN vec3 normal;\n"
                           "PROBE_IN vec4 color;\n"
                           "PROBE_IN vec2 textureCoordDiffuse;\n"
                           "PROBE_VARY vec4 vColour;\n"
                           "void main() {\n"
                           "  vColour = color * normal.x + vec4(textureCoordDiffuse, 0.0, 0.0);\n"
                           "  gl_Position = vec4(position, 1.0);\n"
                           "}\n");
    write("Probe.fsh", kFragmentPrelude + "PROBE_VARY vec4 vColour;\nvoid main() { probeColour = vColour; }\n");
    realAttribLocation = gl.getAttribLocation;
    gl.getAttribLocation = &strayAttribLocation;
    testing::internal::CaptureStdout();
    Shader* probe = getShaderByName("Probe");
    const std::string log = testing::internal::GetCapturedStdout();
    // The table is restored before the first ASSERT, because a failed ASSERT leaves the test at
    // once and would keep the replacement in place.
    gl.getAttribLocation = realAttribLocation;
    ASSERT_EQ(probe->getName(), "Probe") << log;

    EXPECT_NE(log.find("Probe: attribute normal at location 1000, outside 0 to"), std::string::npos) << log;
    EXPECT_NE(log.find("Probe: attribute color at location -7, outside 0 to"), std::string::npos) << log;
    // Attributes 2 and 3 are normal and color, the two refused ones. Position (0) and the diffuse
    // coordinate (4) stay usable, so one bad location does not cost the others.
    EXPECT_FALSE(probe->usesAttribute(2));
    EXPECT_FALSE(probe->usesAttribute(3));
    EXPECT_TRUE(probe->usesAttribute(0));
    EXPECT_TRUE(probe->usesAttribute(4));
    GLint locations = 0;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &locations);
    // The list may not grow past the driver's limit. Storing location 1000 would have needed 1001
    // entries.
    EXPECT_LE(probe->getAttributesByLocation().size(), static_cast<size_t>(locations));
    int located = 0;
    for (const Shader::AttributeSlot* slot : probe->getAttributesByLocation())
        located += slot != nullptr ? 1 : 0;
    EXPECT_EQ(located, 2);
    EXPECT_EQ(probe->getBytesPerVertex(), 12 + 8) << "position and one texture coordinate";
}

TEST_F(Shaders, ReleasedProgramsAreRebuiltWithoutASecondWarmUp)
{
    const ShaderFeatureKey key(bit(6) | bit(51), 0);
    graphics->warmUpShader("FL_PBR", key);
    Shader* shader = getShaderVariant(0, key);
    // The warm-up and the lookup share one cached variant, so the flag set by the former is
    // visible on this object.
    EXPECT_TRUE(shader->isWarmed());

    // Event 23 releases the GL programs but keeps the Shader objects, so the pointer held here
    // stays valid.
    dispatchGlobalEvent(23);
    EXPECT_EQ(shader->getProgramName(), 0u);
    EXPECT_FALSE(shader->isLoaded());

    CountingScope<&GLFunctions::drawElements, &GLFunctions::compileShader> counting;
    // getProgram rebuilds a released program on demand, while getProgramName, used above, only
    // reports the current name. The rebuild compiles the two stages once more.
    EXPECT_NE(shader->getProgram(), 0u);
    EXPECT_EQ(callsOf<&GLFunctions::compileShader>(), 2);
    graphics->warmUpShader("FL_PBR", key);
    EXPECT_EQ(callsOf<&GLFunctions::drawElements>(), 0) << "warmed stays set";

    dispatchGlobalEvent(24);  // the view framebuffer gets its storage back
    // The warm-up draws need a complete framebuffer. Without one GL would record an error, and the
    // last check of this test would fail.
    ASSERT_TRUE(view->isComplete());
    graphics->warmUpShader("FL_PBR", ShaderFeatureKey(bit(6) | bit(51) | bit(4), 0));
    // The count was still 0 before this call, so both draws belong to the variant with bit 4
    // added.
    EXPECT_EQ(callsOf<&GLFunctions::drawElements>(), 2) << "a new variant: two dummy draws";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
