/*
 * Follows a texture name on its way to a file: GPU extensions become support flags, support and
 * the files present give a ranking of containers, and the ranking decides which candidate a name
 * resolves to. The flags, the presence marks and the ranking are global, and the ranking stays
 * fixed until it is reset, so a test sets flags and resources before it chooses. The last tests
 * cover loads that fail and settings made before a texture has GL data.
 */
#include <gtest/gtest.h>

#include "tests/velmar/io/images/TextureTestResources.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/TextureFormats.h"
#include "velmar/io/images/TextureData.h"

using namespace texturetest;

namespace {

// Ranks from local flag arrays instead of the global ones, so the ranking rules can be checked
// without resources or GPU flags.
std::vector<int32_t> orderOf(std::initializer_list<int> present, std::initializer_list<int> supported)
{
    bool p[kContainerCount] = {};
    bool s[kContainerCount] = {};
    for (int c : present)
        p[c] = true;
    for (int c : supported)
        s[c] = true;
    // Has no values before the call, so rankContainers must write every slot; the slots left over
    // after the present containers read -1.
    int32_t order[kContainerCount];
    rankContainers(p, s, order);
    return std::vector<int32_t>(order, order + kContainerCount);
}

// A copy of the results, since the TextureData they come from is gone when choose() returns.
struct Chosen {
    std::string filePath;
    int32_t container;
    int32_t location;
    uint32_t bits;
    bool pngSubstituted;
};

Chosen choose(const std::string& name, int32_t wanted = 0)
{
    TextureData texture(name);
    // Must come before chooseFile, which tries the containers in this order. If the order is
    // already fixed, the call leaves it as it is.
    computeContainerOrder();
    texture.chooseFile(wanted);
    return {texture.filePath, texture.container, texture.location, texture.modifierBits, texture.pngSubstituted};
}

}  // namespace

TEST(TextureFormats, EachFamilyIsFoundUnderItsFirstOrItsFallbackName)
{
    struct Case {
        const char* extensions;
        TextureFormatSupport expected;  // s3tc, atc, astc, pvrtc, etc1
    };
    // The names end in a blank because the search needs one after each name; the last but one case
    // shows the same ETC1 name failing without it.
    const Case cases[] = {
        {"GL_EXT_texture_compression_s3tc ", {true, false, false, false, false}},
        {"GL_OES_texture_compression_S3TC ", {true, false, false, false, false}},
        {"GL_AMD_compressed_ATC_texture ", {false, true, false, false, false}},
        {"GL_ATI_texture_compression_atitc ", {false, true, false, false, false}},
        {"GL_KHR_texture_compression_astc_hdr ", {false, false, true, false, false}},
        {"GL_KHR_texture_compression_astc_ldr ", {false, false, true, false, false}},
        {"GL_IMG_texture_compression_pvrtc GL_OES_compressed_ETC1_RGB8_texture ",
         {false, false, false, true, true}},
        // A name counts only when a blank follows it.
        {"GL_OES_compressed_ETC1_RGB8_texture", {false, false, false, false, false}},
        {"", {false, false, false, false, false}},
    };
    // The flags are global and other tests rank by them, so they are put back at the end.
    const TextureFormatSupport saved = textureFormatSupport;
    for (const Case& c : cases) {
        // Starting with every flag true proves that detection also clears the families it does not
        // find, not just sets those it does.
        textureFormatSupport = TextureFormatSupport{true, true, true, true, true};  // cleared by the detection
        setGLExtensionsString(c.extensions);
        detectTextureFormats();
        EXPECT_EQ(textureFormatSupport.s3tc, c.expected.s3tc) << c.extensions;
        EXPECT_EQ(textureFormatSupport.atc, c.expected.atc) << c.extensions;
        EXPECT_EQ(textureFormatSupport.astc, c.expected.astc) << c.extensions;
        EXPECT_EQ(textureFormatSupport.pvrtc, c.expected.pvrtc) << c.extensions;
        EXPECT_EQ(textureFormatSupport.etc1, c.expected.etc1) << c.extensions;
    }
    setGLExtensionsString("");
    textureFormatSupport = saved;
}

// Support decides first, and a fixed preference then orders each group. The two groups have
// different preferences: DXT leads the unsupported ones but comes fourth among the supported.
TEST(TextureContainerOrder, SupportedContainersRankAboveTheRest)
{
    // 0 DDS, 1 ATC, 2 ASTC, 3 PVR, 4 ETC1.
    EXPECT_EQ(orderOf({3, 4}, {3}), (std::vector<int32_t>{3, 4, -1, -1, -1}));
    // ETC1 is last in both preferences, yet it passes PVR here because it is the only supported
    // one.
    EXPECT_EQ(orderOf({3, 4}, {4}), (std::vector<int32_t>{4, 3, -1, -1, -1}));
    // Unsupported only: ETC1 lowest, DXT highest.
    EXPECT_EQ(orderOf({0, 1, 2, 3, 4}, {}), (std::vector<int32_t>{0, 1, 2, 3, 4}));
    // All supported: ASTC, PVR, ATC, DXT, ETC1.
    EXPECT_EQ(orderOf({0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}), (std::vector<int32_t>{2, 3, 1, 0, 4}));
    // Support for an absent container changes nothing.
    EXPECT_EQ(orderOf({0, 4}, {2, 3}), (std::vector<int32_t>{0, 4, -1, -1, -1}));
    EXPECT_EQ(orderOf({}, {0, 1, 2, 3, 4}), (std::vector<int32_t>{-1, -1, -1, -1, -1}));
}

TEST(TextureContainerOrder, PresenceComesFromTheResourceIndexOnce)
{
    GpuFormats formats(TextureFormatSupport{false, false, false, true, false});
    TestResources resources;
    resources.add("terrain.pvr");
    // Counts for ETC1 only, as the name does not end in ".pvr"; the PVR mark comes from the file
    // above.
    resources.add("terrain.pvr.etc.ktx");
    resources.add("readme.astc.txt");  // the suffix must end the name
    resources.use();
    // The ETC1 file is already among the resources, but presence is read from the index only when
    // detection runs.
    EXPECT_FALSE(etcTexturesInUse()) << "nothing looked at yet";
    // Fills the presence marks and also the ranking, which is checked below without a separate
    // call.
    detectTextureFormatsInUse();
    EXPECT_FALSE(textureContainerPresent[kContainerDds]);
    EXPECT_FALSE(textureContainerPresent[kContainerAstc]);
    EXPECT_TRUE(textureContainerPresent[kContainerPvr]);
    EXPECT_TRUE(textureContainerPresent[kContainerEtc]);
    EXPECT_TRUE(etcTexturesInUse()) << "the shaders' ETC mark is the container's presence";
    // Both containers are present but only PVR is supported, so PVR leads, ETC1 follows, and the
    // third slot is empty.
    EXPECT_EQ(textureContainerOrder[0], kContainerPvr);
    EXPECT_EQ(textureContainerOrder[1], kContainerEtc);
    EXPECT_EQ(textureContainerOrder[2], -1);

    // Fixed for the run: new flags change nothing until it is reset.
    textureFormatSupport = TextureFormatSupport{false, false, false, false, true};
    // Has no effect, because the ranking was already made; only the reset below lets the new flags
    // count.
    computeContainerOrder();
    EXPECT_EQ(textureContainerOrder[0], kContainerPvr);
    resetContainerOrder();
    computeContainerOrder();
    EXPECT_EQ(textureContainerOrder[0], kContainerEtc);
}

TEST(TextureChoice, ResourceNamesTryTheContainersInOrder)
{
    // With ETC1 as the only supported format and just PVR and ETC1 files below, the ranking is
    // ETC1, then PVR.
    GpuFormats formats(TextureFormatSupport{false, false, false, false, true});
    TestResources resources;
    resources.add("terrain.pvr");
    resources.add("terrain.pvr.etc.ktx");
    resources.add("rock.pvr");
    resources.add("hud.png");
    resources.add("hud@2x.png");
    resources.add("hud.png.etc.ktx");
    resources.use();

    // ETC1 first on this GPU: the candidate is the name plus its suffix.
    Chosen terrain = choose("terrain.pvr");
    EXPECT_EQ(terrain.filePath, "terrain.pvr.etc.ktx");
    EXPECT_EQ(terrain.container, kContainerEtc);
    // The .pvr candidate is the name itself.
    Chosen rock = choose("rock.pvr");
    // The ETC1 candidate "rock.pvr.etc.ktx" is tried first but does not exist, so the search moves
    // on to PVR.
    EXPECT_EQ(rock.filePath, "rock.pvr");
    EXPECT_EQ(rock.container, kContainerPvr);
    // A PNG name never looks at a compressed container; its variant is chosen.
    Chosen hud = choose("hud.png", 1);
    // "hud.png.etc.ktx" exists and ETC1 is supported, so only the name's .png ending keeps it from
    // being chosen.
    EXPECT_EQ(hud.filePath, "hud@2x.png");
    EXPECT_EQ(hud.container, kContainerPng);
    EXPECT_EQ(hud.bits, 1u);
    // Nothing matches: the name itself, unchecked.
    Chosen missing = choose("nothing.pvr");
    EXPECT_EQ(missing.filePath, "nothing.pvr");
    // The PNG container is also the value for no match, even though the name ends in ".pvr".
    EXPECT_EQ(missing.container, kContainerPng);
    EXPECT_EQ(missing.location, LocationResources);

    // On a PVRTC GPU the .pvr file itself, though its variant key is shared
    // with the ETC1 file's.
    textureFormatSupport = TextureFormatSupport{false, false, false, true, false};
    // New flags alone would not change a ranking already made; after this call the next choose()
    // ranks again, with PVR first.
    resources.use();
    Chosen pvrFirst = choose("terrain.pvr");
    EXPECT_EQ(pvrFirst.filePath, "terrain.pvr");
    EXPECT_EQ(pvrFirst.container, kContainerPvr);
}

TEST(TextureChoice, PreferredPngAndAbsolutePaths)
{
    GpuFormats formats(TextureFormatSupport{false, false, false, true, false});
    TestResources resources;
    resources.add("terrain.pvr");
    resources.add("terrain.png");
    resources.use();

    // A global switch, on for a single call. The later choose("terrain.pvr") finds the same two
    // files and keeps the .pvr, so the switch alone causes the substitution.
    preferPngTextures = true;
    Chosen preferred = choose("maps/terrain.pvr");  // the base name drops the directory
    preferPngTextures = false;
    EXPECT_TRUE(preferred.pngSubstituted);
    // The directory goes and the ending changes: "maps/terrain.pvr" becomes "terrain.png".
    EXPECT_EQ(preferred.filePath, "terrain.png");
    EXPECT_EQ(preferred.container, kContainerPng);
    EXPECT_FALSE(choose("terrain.pvr").pngSubstituted);

    struct Case {
        const char* path;
        int32_t container;
        uint32_t bits;
    };
    // None of these paths is among the resources, so container and bits are read from the path
    // text alone. The tag before the endings gives the bit: @2x is bit 0, @lq bit 3, @da bit 5 and
    // @ctu bit 7.
    const Case cases[] = {
        {"/data/sky@ctu.etc.ktx", kContainerEtc, 1u << 7},
        {"/data/rock@2x.dxt.dds", kContainerDds, 1u},
        {"/data/rock.dxt5.dds", kContainerPng, 0u},  // only ".dxt.dds" marks a path
        {"/data/a@da.atc.ktx", kContainerAtc, 1u << 5},
        {"/data/b.pvr", kContainerPvr, 0u},
        {"/data/c@lq.astc", kContainerAstc, 1u << 3},
        {"/data/shot.png", kContainerPng, 0u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Chosen chosen = choose(c.path);
        // An absolute path is kept as given: no suffix is added and no variant is looked for.
        EXPECT_EQ(chosen.filePath, c.path);
        EXPECT_EQ(chosen.container, c.container);
        EXPECT_EQ(chosen.bits, c.bits);
        EXPECT_EQ(chosen.location, LocationAbsolute);
    }
}

TEST(TextureChoice, LoadsThatCannotHappenLeaveNoGLData)
{
    // Nothing is added, so "missing.png" cannot be found.
    TestResources resources;
    resources.use();
    TextureData unnamed("");
    EXPECT_FALSE(unnamed.load());
    TextureData missing("missing.png");
    EXPECT_FALSE(missing.load());
    EXPECT_FALSE(missing.loaded);
    EXPECT_FALSE(missing.hasGLData());
    // The choice of file has run before the load failed, and it ended in the PNG fallback.
    EXPECT_EQ(missing.container, kContainerPng);
}

TEST(TextureChoice, WrapAndFilterWaitForGLData)
{
    // Never loaded in this test, so each setter can only record its wish; the applied values keep
    // their initial state.
    TextureData texture("late.png");
    texture.setClampToEdge();
    EXPECT_TRUE(texture.clampRequested);
    EXPECT_EQ(texture.appliedWrap, TextureData::kWrapNone);  // applied by the load
    // Withdraws the clamp request, so the last call before the load decides.
    texture.setRepeat();
    EXPECT_FALSE(texture.clampRequested);
    texture.setFilter(TextureData::kFilterNearest);
    EXPECT_EQ(texture.filterMode, TextureData::kFilterNearest);
    EXPECT_EQ(texture.appliedFilter, TextureData::kFilterNoneApplied);

    TextureData cube("sky.pvr");
    cube.isCubeMap = true;
    // Has to be set before setFilter, which ignores the request for a cube map and leaves the
    // linear default in place.
    cube.setFilter(TextureData::kFilterNearest);
    EXPECT_EQ(cube.filterMode, TextureData::kFilterLinear);  // not even recorded
}
