/*
 * Translates a packed shader key into the text of a define header and answers queries for single
 * features. The kind in the key's top bits picks one of three layouts: two are field tables read
 * through fieldValue, while the deferred-light one is a plain list of lines indexed by bit. Both
 * entry points repeat that choice, so a new kind has to be added to each. A separate map keeps
 * shader snippets by feature index; the header builder does not consult it.
 */
#include "velmar/engine/graphics/ShaderFeatureKey.h"

#include <cstdio>

namespace {

// One feature field of a layout: where it lives and the line it writes.
struct FeatureField {
    // The number that callers of getShaderFeature pass. It is neither the row's position nor its
    // bit: fog is index 1, sits in the third row and uses bit 4.
    int index;
    int word;  // 0 or 1; -1 for the index that has no field
    // Counted within the chosen word, so word 1 bit 5 is stored as 5, not 69.
    int firstBit;
    int bitCount;
    const char* line;  // a value field ends in a blank and gets its value
    // Kept apart from bitCount because the 3-bit cascade field is wider than a flag and still
    // prints no value.
    bool writesValue;
};

// The material layout (kinds 0-3), in the order the header lines are written.
constexpr FeatureField kMaterialFields[] = {
    {0, 0, 0, 4, "#define NUM_LIGHTS ", true},
    {2, 0, 5, 1, "#define LIGHTING_ENABLED 1", false},
    {1, 0, 4, 1, "#define FOG_ENABLED 1", false},
    {4, 0, 7, 1, "#define GLOBAL_COLOR 1", false},
    {3, 0, 6, 1, "#define TEXTURE_ENABLED 1", false},
    {5, 0, 8, 1, "#define VARYING_COLOR_ENABLED 1", false},
    {6, 0, 9, 1, "#define LIGHT_MAP_ENABLED 1", false},
    {7, 0, 10, 1, "#define NORMAL_MAP_ENABLED 1", false},
    {8, 0, 11, 1, "#define SPECULAR_MAP_ENABLED 1", false},
    {9, 0, 12, 1, "#define CUSTOM_STATE_1_ENABLED 1", false},
    {10, 0, 13, 1, "#define CUSTOM_STATE_2_ENABLED 1", false},
    {11, 0, 14, 1, "#define CUSTOM_STATE_3_ENABLED 1", false},
    {12, 0, 15, 1, "#define CUSTOM_STATE_4_ENABLED 1", false},
    {13, 0, 16, 1, "#define GLOSS_ADD_ENABLED 1", false},
    {14, 0, 17, 1, "#define DIFFUSE_MODIFIER 1", false},
    {15, 0, 18, 1, "#define GLOSS_MULTIPLY_ENABLED 1", false},
    {16, 0, 19, 1, "#define FAST_PP_DIFFUSE 1", false},
    {17, 0, 20, 1, "#define FAST_PP_SPECULAR 1", false},
    {18, 0, 21, 1, "#define COLOR_BLEND_ENABLED 1", false},
    {19, 0, 22, 1, "#define UNBOUND_VERTEX_LIGHT_ENABLED 1", false},
    {20, 0, 23, 1, "#define SPECULAR_INTENSITY_ENABLED 1", false},
    {21, 0, 24, 1, "#define REVERSE_DIFFUSE_ENABLED 1", false},
    {22, 0, 25, 1, "#define POSITION_INTERPOLATE_ENABLED 1", false},
    {23, 0, 26, 2, "#define NUM_DIFFUSE_MIXES ", true},
    {24, 0, 28, 1, "#define DIFFUSE_MIX_VARYING_TILING_ENABLED 1", false},
    {25, 0, 29, 1, "#define REFLECTION_MAP_ENABLED 1", false},
    {26, 0, 30, 1, "#define GLOSS_MAP_ENABLED 1", false},
    {27, 0, 31, 1, "#define SPECULAR_MAP_AS_ALPHA_DIFFUSE 1", false},
    {28, 0, 32, 1, "#define REFLECTION_USES_CUBE_TEXTURE 1", false},
    {29, 0, 33, 1, "#define SPECULARITY_ENABLED 1", false},
    {30, 0, 34, 1, "#define SHADOW_MAP_ENABLED 1", false},
    {31, 0, 35, 1, "#define BOUND_VERTEX_LIGHT_ENABLED 1", false},
    // A 3-bit cascade number that writes one flag line whatever its value.
    {32, 0, 36, 3, "#define ONE_SHADOW_CASCADE_ENABLED 1", false},
    {33, 0, 39, 1, "#define SHADOW_MAP_SAMPLER_ENABLED 1", false},
    {34, 0, 40, 1, "#define SHADOW_MAP_BLUR_ENABLED 1", false},
    {35, 0, 41, 1, "#define BLACK_AND_WHITE_ENABLED 1", false},
    {36, 0, 42, 1, "#define ETC_ALPHA_ENABLED 1", false},
    {37, 0, 43, 1, "#define PIXEL_LIGHT_ENABLED 1", false},
    {38, 0, 44, 1, "#define VERTEX_LIGHT_REVERSE_DIFFUSE_ENABLED 1", false},
    {39, 0, 45, 1, "#define SHADOW_VOLUMETRIC_ENABLED 1", false},
    {40, 0, 46, 1, "#define SHADOW_VOLUMETRIC_VLIGHT_ENABLED 1", false},
    {41, 0, 47, 1, "#define RENDERING_IN_VIEW_SPACE 1", false},
    {42, 0, 48, 1, "#define DIRECTIONAL_FIELD_LIGHTS_ENABLED 1", false},
    {43, 0, 49, 1, "#define TEXTURE_CUBE_MAP_ENABLED 1", false},
    {44, 0, 50, 1, "#define TEXTURE_CUBE_MAP_OFFSETY_ENABLED 1", false},
    {45, 0, 51, 1, "#define SKIP_TRANSFORM_ENABLED 1", false},
    {46, 0, 52, 1, "#define DISCRETE_ALPHA_ENABLED 1", false},
    {47, 0, 53, 1, "#define FLAT_COLOR_ENABLED 1", false},
    {48, 0, 54, 1, "#define FRESNEL_ENABLED 1", false},
    {49, 0, 55, 1, "#define COLOR_OVERLAY_ENABLED 1", false},
    {50, 0, 56, 1, "#define DIFFUSE_TEXTURE_IS_ALPHA_ONLY 1", false},
    {51, 0, 57, 1, "#define GLOSS_MAP_SEPARATE 1", false},
    {52, 0, 58, 1, "#define UNIFORM_NORMAL_ENABLED 1", false},
    {53, 0, 59, 1, "#define GBUFFER_DL_FBO_FETCH 1", false},
    {54, 1, 0, 1, "#define GBUFFER_DL_24_BIT_DEPTH 1", false},
    {55, 1, 1, 1, "#define GBUFFER_DL_WITH_REFLECTIONS 1", false},
    {56, 1, 2, 1, "#define GBUFFER_DL_WITH_REFLECTION_FRESNEL 1", false},
    {57, 1, 3, 1, "#define GBUFFER_DL_AMBIENT_OCCLUSION 1", false},
    {58, 1, 4, 1, "#define GBUFFER_DL_FBO_FETCH_PACKED 1", false},
    {59, -1, 0, 0, "", false},
    {60, 1, 5, 1, "#define REFLECTION_USES_LOD 1", false},
    {61, 1, 6, 2, "#define NUM_NORMAL_MAP_MIXES ", true},
    {62, 1, 8, 1, "#define SPOT_LIGHTS_ENABLED 1", false},
    {63, 1, 9, 1, "#define PIXEL_SPOT_LIGHT_ENABLED 1", false},
    {64, 1, 10, 1, "#define PIXEL_LIGHT_DIR_FIELD_ENABLED 1", false},
};

// The blur layout (kind 4).
constexpr FeatureField kBlurFields[] = {
    {0, 0, 0, 8, "#define BLUR_KERNEL_RADIUS ", true},
    {1, 0, 8, 1, "#define STAGE_GENERATE_BLOOM 1", false},
    {2, 0, 9, 1, "#define STAGE_BLUR_X 1", false},
    {3, 0, 10, 1, "#define STAGE_BLUR_Y 1", false},
    {4, 0, 11, 1, "#define STAGE_FINAL_BLEND 1", false},
    {5, 0, 12, 1, "#define DOF_ENABLED 1", false},
    {6, 0, 13, 1, "#define DOF_LINEAR_DEPTH 1", false},
};

// The deferred-light layout (kind 5): feature i is bit i of word 0.
constexpr const char* kDeferredLightLines[] = {
    "#define DL_INCLUDE_GLOBAL_AMBIENT 1",
    "#define DL_SHADOW_MAP_ENABLED 1",
    "#define DL_VOL_SHADOWS_ENABLED 1",
    "#define DL_POSITIONAL_LIGHT 1",
    "#define DL_INCLUDE_REFLECTIONS 1",
    "#define DL_REFLECTION_USES_CUBE_TEXTURE 1",
    "#define DL_BLINNPHONG 1",
    "#define DL_USE_HQ_NORMALS 1",
    "#define DL_USE_FBO_FETCH 1",
    "#define DL_24_BIT_DEPTH 1",
    "#define DL_LIGHT_FALLOFF_EXPONENT 1",
    "#define DL_LIGHT_BOUNCE_ENABLED 1",
    "#define DL_SKY_LIGHT_FACTOR_ENABLED 1",
    "#define DL_REFLECTIONS_ENABLED 1",
    "#define DL_REFLECTION_FRESNEL_ENABLED 1",
    "#define DL_AMBIENT_OCCLUSION_ENABLED 1",
    "#define DL_FOG_ENABLED 1",
    "#define DL_SPECULARITY_ENABLED 1",
    "#define DL_SHADOW_MAP_CASCADE0 1",
    "#define DL_SHADOW_MAP_CASCADE1 1",
    "#define DL_SHADOW_MAP_CASCADE2 1",
    "#define DL_SHADOW_MAP_CASCADE3 1",
    "#define DL_SPOT_LIGHT 1",
};
// Taken from the array, so adding a line extends both the header loop and the range check of the
// query. A line's position is its bit number: append new lines, since inserting one would shift
// the meaning of the bits after it.
constexpr int kDeferredLightFeatureCount = sizeof kDeferredLightLines / sizeof kDeferredLightLines[0];

// Shifts the field's word down and masks it to the field's width. With word 0 equal to 0x0C000000,
// the 2-bit field at bit 26 gives 3.
uint64_t fieldValue(const ShaderFeatureKey& key, const FeatureField& f)
{
    // Answered here because the test below would take a word of -1 for word 1.
    if (f.word < 0)
        return 0;
    return ShaderFeatureKey::field(f.word == 0 ? key.word0 : key.word1, f.firstBit, f.bitCount);
}

// Appends one line for each field that is not zero, in table order. A word 0 of 0x23 holds 3 in
// bits 0-3 and has bit 5 set, so it gives "#define NUM_LIGHTS 3" and then "#define
// LIGHTING_ENABLED 1".
void writeFields(std::string& out, const ShaderFeatureKey& key, const FeatureField* fields, size_t count)
{
    // The widest value field has 8 bits, so at most "255" and its terminator have to fit.
    char number[16];
    for (size_t i = 0; i < count; ++i) {
        const uint64_t value = fieldValue(key, fields[i]);
        // A count of zero also writes nothing, so the shader sees an undefined macro rather than
        // one defined as 0.
        if (value == 0)
            continue;
        out += fields[i].line;
        if (fields[i].writesValue) {
            std::snprintf(number, sizeof number, "%d", static_cast<int>(value));
            out += number;
        }
        out += '\n';
    }
}

std::map<int, std::string>& featureSources()
{
    // Built on the first call, so snippets can be registered from static initialisers of other
    // files whatever order those run in.
    static std::map<int, std::string> sources;
    return sources;
}

}  // namespace

// Writes the layout's lines first and the version define last. Kinds 6-15 match no layout and get
// the version line alone; the all-ones key is one of these, as its kind reads as 15.
std::string buildShaderDefines(const ShaderFeatureKey& key)
{
    std::string out;
    const int kind = key.kind();
    if (kind == 5) {
        // Feature bits 0x9, for example, write the global ambient line (bit 0) and the positional
        // light line (bit 3).
        for (int bit = 0; bit < kDeferredLightFeatureCount; ++bit) {
            if ((key.word0 >> bit) & 1) {
                out += kDeferredLightLines[bit];
                out += '\n';
            }
        }
    } else if (kind == 4) {
        writeFields(out, key, kBlurFields, sizeof kBlurFields / sizeof kBlurFields[0]);
    } else if (kind <= 3) {
        writeFields(out, key, kMaterialFields, sizeof kMaterialFields / sizeof kMaterialFields[0]);
    }
    out += "\n#define SHADER_VERSION 10\n";
    return out;
}

// Reads one feature without building any text. The same index means different things under
// different kinds: 1 is fog in the material layout but the bloom stage in the blur layout.
int getShaderFeature(const ShaderFeatureKey& key, int featureIndex)
{
    const int kind = key.kind();
    // The range test has to come before the shift, because shifting by a negative or too large
    // count is undefined.
    if (kind == 5)
        return featureIndex >= 0 && featureIndex < kDeferredLightFeatureCount ? static_cast<int>((key.word0 >> featureIndex) & 1)
                                                                             : 0;
    // For kinds 6-15 these stay null and 0, so the loop does not run and the answer is 0.
    const FeatureField* fields = nullptr;
    size_t count = 0;
    if (kind == 4) {
        fields = kBlurFields;
        count = sizeof kBlurFields / sizeof kBlurFields[0];
    } else if (kind <= 3) {
        fields = kMaterialFields;
        count = sizeof kMaterialFields / sizeof kMaterialFields[0];
    }
    // Searched by index because the material rows follow the header order, with 2 before 1 and 4
    // before 3. Using the index as a subscript would read the wrong row.
    for (size_t i = 0; i < count; ++i) {
        if (fields[i].index == featureIndex)
            return static_cast<int>(fieldValue(key, fields[i]));
    }
    return 0;
}

// Takes any index without checking it against a layout. An empty text is stored as an entry, not
// treated as a removal.
void setShaderFeatureSource(int featureIndex, const std::string& text)
{
    featureSources()[featureIndex] = text;
}

// Hands out the live map, not a snapshot, so later registrations show through a reference already
// held.
const std::map<int, std::string>& getShaderFeatureSources()
{
    return featureSources();
}
