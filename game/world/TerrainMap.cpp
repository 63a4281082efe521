/*
 * Builds a landscape from a seed and a map type: layered noise gives a height per column, the
 * heights decide a block type per cell, and from level 4 up real blocks are put into the terrain
 * and decorated. The constructor settles the seed and height parameters, then generate runs the
 * stages in a fixed order, since later stages read what earlier ones left in heightGrid, typeGrid
 * or the terrain itself. At levels 4 and 5 trees, spawn blocks and plants are noted in typeGrid
 * and taken out again; from level 6 they stay and the grid is rewritten from the world.
 */
#include "game/world/TerrainMap.h"

#include <algorithm>
#include <cmath>

#include "game/blocks/Block.h"
#include "game/blocks/BlockFace.h"
#include "game/blocks/BlockFactory.h"
#include "game/blocks/BlockStructure.h"
#include "game/blocks/TerrainResourceBlock.h"
#include "game/blocks/TreeStructure.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "game/world/Terrain.h"
#include "velmar/engine/math/MathHelpers.h"
#include "velmar/engine/math/Random.h"

namespace {

// Noise of 0 maps to minHeight and noise of 1 to maxHeight. The amplitude is multiplied by
// persistence from one octave to the next, and scale is the number of cells between noise lattice
// points in the first octave.
struct HeightParameters {
    float persistence;
    float scale;
    float maxHeight;
    float minHeight;
};

struct TerrainTypeInfo {
    const char* name;
    const char* rareMineral;
    const char* ambientSound;
};

// The position in this table is the map type, so the order must match the switches below and the
// height table in the constructor.
constexpr TerrainTypeInfo kTerrainTypes[] = {
    {"Green Hills", "rare_green", "ambient_breeze1.caf"},
    {"Jungle", "rare_green", "ambient_jungle1.caf"},
    {"Snowy Hills", "rare_white", "ambient_breeze2.caf"},
    {"Rocky Mountains", "rare_white", "ambient_wind1.caf"},
    {"Tropical Islands", "rare_blue", "ambient_beach2.caf"},
    {"Tidal Cliffs", "rare_blue", "ambient_beach1.caf"},
    {"Flat Plains", "rare_green", "ambient_breeze1.caf"},
    {"Swamp", "rare_blue", "ambient_jungle1.caf"},
    {"Frozen Tundra", "rare_white", "ambient_wind1.caf"},
    {"Ocean", "rare_blue", "ambient_water1.caf"},
};

// Guards lookups in both kTerrainTypes and the constructor's height table; it has to change
// together with them, or knownType would let an index past the end through.
constexpr int32_t kTypeCount = 10;

bool knownType(int32_t type)
{
    return type >= 0 && type < kTypeCount;
}

// A map type from a saved file may be anything: unknown types shape their
// land like Green Hills rather than reading past the tables.
int32_t shapeType(int32_t type)
{
    return knownType(type) ? type : 0;
}

// Block type ids the generator lays down.
enum : int32_t {
    kWater5 = 5,
    kWater6 = 6,
    kWater7 = 7,
    kIce = 8,
    kGrass = 9,
    kSnow = 10,
    kDirt = 11,
    kSand = 12,
    kDarkSand = 13,
    kRock = 14,
    kGranite = 15,
    kSnowyGranite = 16,
};

} // namespace

std::string getTerrainTypeName(int32_t type)
{
    return knownType(type) ? kTerrainTypes[type].name : "Random Location";
}

std::string getRareMineralForTerrainType(int32_t type)
{
    return knownType(type) ? kTerrainTypes[type].rareMineral : "";
}

std::string getAmbientSoundForTerrainType(int32_t type)
{
    return knownType(type) ? kTerrainTypes[type].ambientSound : "";
}

// Repeatable pseudo-random fraction in steps of 0.01, taken from the last two digits of a scaled
// number: 0.5 gives 52639, hence 0.39. The remainder keeps its sign, so a sufficiently negative
// input gives a negative fraction.
float TerrainMap::hashFraction(float v)
{
    const int32_t n = truncateToInt32(static_cast<double>(v * 85279.0f + 10000.0f));
    return static_cast<float>(n % 100) * 0.01f;
}

// Gives a lattice point a fixed value from -1 to 1, so neighbouring cells that share a corner
// agree on it and the noise has no seams.
float TerrainMap::cornerHash(int32_t x, int32_t z)
{
    // 32-bit arithmetic that wraps around, done unsigned so it is defined.
    uint32_t n = static_cast<uint32_t>(x) + 57u * static_cast<uint32_t>(z);
    n = (n << 13) ^ n;
    // The mask clears the sign bit, leaving 0 to 2147483647; dividing by 2^30 and subtracting from
    // 1 maps that onto 1 down to about -1.
    const uint32_t v = (n * (n * n * 60493u + 19990303u) + 1376312589u) & 0x7fffffffu;
    return static_cast<float>(1.0 - static_cast<double>(v) / 1073741824.0);
}

// Blends the four surrounding corner values with cosine weights, which flatten out at the corners.
// At a = 2.5 the weight wx is 0.5, and at a whole number it is 0, so the corner value comes out
// unchanged. Truncation finds the lower corner only for non-negative coordinates, which a seed of
// 0 or more ensures.
float TerrainMap::noise2D(float a, float b)
{
    const int32_t ix = truncateToInt32(a);
    const int32_t iz = truncateToInt32(b);
    const float wx = (1.0f - std::cos((a - static_cast<float>(ix)) * 3.1415927f)) / 2.0f;
    const float wz = (1.0f - std::cos((b - static_cast<float>(iz)) * 3.1415927f)) / 2.0f;
    const float near = wx * cornerHash(ix + 1, iz) + (1.0f - wx) * cornerHash(ix, iz);
    const float far = wx * cornerHash(ix + 1, iz + 1) + (1.0f - wx) * cornerHash(ix, iz + 1);
    return (1.0f - wz) * near + wz * far;
}

TerrainMap::TerrainMap(Terrain* terrain_, int32_t mapType_, int32_t seed_)
{
    className = "TerrainMap";
    // A negative seed asks for a random one. It comes from the synced generator, so this draw also
    // moves that generator's sequence on.
    if (seed_ < 0)
        seed_ = syncedRandomInt(0, 100000);
    seed = static_cast<float>(seed_);
    mapType = mapType_;
    terrain = terrain_;
    if (mapType == 2 || mapType == 3 || mapType == 8)
        climateCode = 12;
    else if (mapType == 4)
        climateCode = 13;
    if (terrain != nullptr) {
        sizeX = terrain->getSizeX();
        sizeY = terrain->getSizeY();
        sizeZ = terrain->getSizeZ();
    }

    // Shrinks the seed until hashFraction can scale it within 32 bits: 100000 becomes about 12346,
    // then 1524, then 188, whereas 100000 * 85279 would not fit.
    float product = seed;
    do {
        product *= 0.123456f;
    } while (product > 1000.0f);
    const float f = hashFraction(product);

    // Columns are persistence, scale, maxHeight and minHeight, one row per map type. Rows 2 and 4
    // hold placeholders in part, which the seed fraction f replaces just below.
    static constexpr HeightParameters kFixed[kTypeCount] = {
        {0.2f, 25.0f, 9.0f, 0.2f},  {0.6f, 35.0f, 17.0f, -3.0f}, {0.0f, 30.0f, 17.0f, 0.0f},
        {0.4f, 15.0f, 11.0f, 0.0f}, {0.75f, 25.0f, 0.0f, 0.0f},  {0.2f, 8.0f, 3.0f, 0.0f},
        {0.2f, 8.0f, 2.5f, 2.95f},  {0.2f, 2.0f, 2.95f, 2.0f},   {0.2f, 6.0f, 2.95f, 2.0f},
        {0.5f, 20.0f, 14.0f, 1.0f},
    };
    HeightParameters p = kFixed[shapeType(mapType)];
    // With f = 0.5, type 2 gets persistence 0.325 and minHeight 0.5, while type 4 gets heights
    // from -2.25 to 7.5. The same seed therefore reproduces the same relief.
    if (shapeType(mapType) == 2) {
        p.persistence = 0.35f * f + 0.15f;
        p.minHeight = 1.0f - f;
    } else if (shapeType(mapType) == 4) {
        p.maxHeight = 5.0f * (f + 1.0f);
        p.minHeight = -1.5f * (f + 1.0f);
    }
    heightPersistence = p.persistence;
    heightScale = p.scale;
    maxHeight = p.maxHeight;
    minHeight = p.minHeight;
    if (mapType == 9)
        waterSurfaceLevel = sizeY - 10;
    rareMineral = getRareMineralForTerrainType(mapType);
}

TerrainMap::~TerrainMap() = default;

// An empty typeGrid counts as outside, so lookups before generate has run return 0 instead of
// indexing an empty vector.
bool TerrainMap::insideGrid(int32_t x, int32_t y, int32_t z) const
{
    return x >= 0 && y >= 0 && z >= 0 && x < sizeX && y < sizeY && z < sizeZ && !typeGrid.empty();
}

// z varies fastest, then y, then x: with sizeY 4 and sizeZ 3, cell (1, 2, 1) is (1 * 4 + 2) * 3 +
// 1 = 19. Nothing is checked here; callers test insideGrid first or loop within the sizes.
size_t TerrainMap::typeIndex(int32_t x, int32_t y, int32_t z) const
{
    return (static_cast<size_t>(x) * static_cast<size_t>(sizeY) + static_cast<size_t>(y)) * static_cast<size_t>(sizeZ) +
           static_cast<size_t>(z);
}

float TerrainMap::getHeight(int32_t x, int32_t z)
{
    if (x < 0 || z < 0 || static_cast<size_t>(x) >= heightGrid.size())
        return 0.0f;
    const std::vector<float>& row = heightGrid[static_cast<size_t>(x)];
    if (static_cast<size_t>(z) >= row.size())
        return 0.0f;
    return row[static_cast<size_t>(z)];
}

int32_t TerrainMap::getBlockType(int32_t x, int32_t y, int32_t z)
{
    if (!insideGrid(x, y, z))
        return 0;
    return typeGrid[typeIndex(x, y, z)];
}

// One erosion pass. A cell finds its lowest neighbour among the eight around it and gives it half
// the drop, so both end level: 5 beside 4 becomes 4.5 and 4.5, and the total height is kept. It
// works in place, so later cells see heights already changed and the scan order affects the
// result.
void TerrainMap::smoothHeights(float limit)
{
    // The limit is relative to the relief: a limit of 20 with maxHeight 9 allows drops up to about
    // 2.22. The map types that are smoothed have a maxHeight above zero, which this division
    // needs.
    const float bound = limit / maxHeight;
    const int32_t columns = static_cast<int32_t>(heightGrid.size());
    for (int32_t x = 0; x < columns; ++x) {
        const int32_t rows = static_cast<int32_t>(heightGrid[static_cast<size_t>(x)].size());
        for (int32_t z = 0; z < rows; ++z) {
            float& here = heightGrid[static_cast<size_t>(x)][static_cast<size_t>(z)];
            float best = 0.0f;
            float* lowest = nullptr;
            for (int32_t dx = -1; dx <= 1; ++dx) {
                const int32_t nx = x + dx;
                if (nx < 0 || nx >= columns)
                    continue;
                std::vector<float>& neighbourRow = heightGrid[static_cast<size_t>(nx)];
                for (int32_t dz = -1; dz <= 1; ++dz) {
                    const int32_t nz = z + dz;
                    if ((dx == 0 && dz == 0) || nz < 0 || nz >= static_cast<int32_t>(neighbourRow.size()))
                        continue;
                    const float drop = here - neighbourRow[static_cast<size_t>(nz)];
                    if (drop > best) {
                        best = drop;
                        lowest = &neighbourRow[static_cast<size_t>(nz)];
                    }
                }
            }
            // Drops steeper than the bound are left alone, so cliffs survive while gentle slopes
            // level out.
            if (lowest != nullptr && best <= bound) {
                here -= best / 2.0f;
                *lowest += best / 2.0f;
            }
        }
    }
}

// Sums noise octaves for a column, maps the sum onto the height range, exaggerates the peaks of
// some map types and then smooths. Sizes must be positive, which generate checks beforehand.
void TerrainMap::computeHeights()
{
    const int32_t type = shapeType(mapType);
    heightGrid.assign(static_cast<size_t>(sizeX), std::vector<float>(static_cast<size_t>(sizeZ), 0.0f));
    for (int32_t x = 0; x < sizeX; ++x) {
        for (int32_t z = 0; z < sizeZ; ++z) {
            float sum = 0.0f;
            float frequency = 1.0f;
            float amplitude = 1.0f;
            // Runs heightOctaves - 1 times; the detail doubles in frequency and shrinks by
            // heightPersistence each round.
            for (int32_t octave = 0; octave <= heightOctaves - 2; ++octave) {
                // The seed shifts both axes equally, so it selects a place along the diagonal of
                // one endless noise field rather than a new field.
                const float a = frequency * (static_cast<float>(x) + seed) / heightScale;
                const float b = frequency * (static_cast<float>(z) + seed) / heightScale;
                sum += noise2D(a, b) * amplitude;
                frequency *= 2.0f;
                amplitude *= heightPersistence;
            }
            // The sum of several octaves can leave -1 to 1, so it is clamped: a sum of 0 gives t =
            // 0.5, which for type 0 is a height of 4.6.
            const float t = std::clamp((sum + 1.0f) / 2.0f, 0.0f, 1.0f);
            float h = minHeight + t * (maxHeight - minHeight);
            // Heights near the top are stretched beyond maxHeight. Type 0 turns 8 into 8 + 3 * 2 =
            // 14. The small exponents of types 3 and 5 make a steep step right past the threshold:
            // type 5 lifts 1.002 to about 6. The conditions keep the base of pow above zero.
            if (type == 0 && h > maxHeight - 3.0f)
                h += 3.0f * (h - (maxHeight - 3.0f));
            else if (type == 3 && h > maxHeight - 3.0f)
                h += 5.0f * std::pow((maxHeight - h) / -3.0f + 1.0f, 0.3f);
            else if (type == 5 && h > 1.0f)
                h += 10.0f * std::pow((h - 1.0f) / (maxHeight - 1.0f), 0.1f);
            else if (type == 9 && h > maxHeight - 3.0f)
                h += h - (maxHeight - 3.0f);
            heightGrid[static_cast<size_t>(x)][static_cast<size_t>(z)] = h;
        }
    }

    int32_t passes = 0;
    float limit = 0.0f;
    if (type == 0 || type == 2) {
        passes = 8;
        limit = 20.0f;
    } else if (type == 1 || type == 9) {
        passes = 6;
        limit = 30.0f;
    } else if (type == 5) {
        passes = 2;
        limit = 5.0f;
    }
    for (int32_t i = 0; i < passes; ++i)
        smoothHeights(limit);
}

// Picks deposit columns from a regular grid with hashed offsets. No random generator is used, so
// the same heights and density give the same positions.
void TerrainMap::computeDepositPositions()
{
    // Density 1 gives a spacing of 10 and density 0 a spacing of 20. The offset is 0.8 of it, so
    // at spacing 10 and a fraction from 0 to 0.99 a point moves by -8 to 7 cells.
    const int32_t spacing = static_cast<int32_t>((1.0f - depositDensity) * 10.0f + 10.0f);
    const int32_t offset = static_cast<int32_t>(0.8f * static_cast<float>(spacing));
    if (spacing <= 0)
        return;
    int32_t k = 0;
    for (int32_t x = spacing; x <= sizeX - spacing; x += spacing) {
        for (int32_t z = spacing; z <= sizeZ - spacing; z += spacing) {
            // k counts grid points that are later rejected too, so dropping one near the border
            // does not change the offsets of those after it.
            ++k;
            const float h = getHeight(x, z);
            const float kf = static_cast<float>(k);
            const float span = static_cast<float>(2 * offset);
            const int32_t px = x + truncateToInt32(span * hashFraction(kf * 0.123f * h) - static_cast<float>(offset));
            const int32_t pz = z + truncateToInt32(span * hashFraction(kf * 0.456f * h) - static_cast<float>(offset));
            if (px >= spacing && px <= sizeX - spacing && pz >= spacing && pz <= sizeZ - spacing)
                depositPositions.emplace_back(static_cast<float>(px), static_cast<float>(pz));
        }
    }
}

// Decides the block type of row y in a column of height h, with 0 for empty. Rows 0 and 1 are
// filled however low the land is, which matches the minimum of two blocks in buildBlocks.
int32_t TerrainMap::columnType(int32_t y, float h)
{
    const int32_t g = truncateToInt32(h);
    if (y >= 2 && y >= g)
        return 0;
    const int32_t type = shapeType(mapType);
    // Up to level 5 the bottom row is settled here, before the granite test and the per-type
    // rules; higher levels go through those.
    if (y == 0 && generationLevel <= 5) {
        if (h >= 2.0f)
            return kGranite;
        switch (type) {
        case 1:
        case 4:
            return kSand;
        case 3:
            return kRock;
        case 5:
        case 6:
        case 9:
            return kGranite;
        default:
            return kDirt;
        }
    }
    // Below the soil lies granite, at a depth that varies by up to two rows. For h = 10 the
    // fraction is 0.9, so rows 0 to 5 are granite, 6 to 8 are soil and 9 is the top.
    if (y <= g - 3 - truncateToInt32(3.0f * hashFraction(h)))
        return kGranite;

    const bool top = y == g - 1;
    switch (type) {
    case 1:
        if (y == 0)
            return kSand;
        // Rows 0 and 1 are the filled ones when h is below 2, and row 0 has returned already.
        // Water is therefore a single layer in row 1, and this test must come before the one for
        // top.
        if (h < 2.0f)
            return kWater5;
        if (h < 3.5f)
            return kSand;
        if (h < 4.5f)
            return kDarkSand;
        return top ? kGrass : kDirt;
    case 2:
        if (y == 0)
            return kDirt;
        if (h < 2.0f)
            return h < 1.4f ? kWater5 : kIce;
        return top ? kSnow : kDirt;
    case 3:
        if (y == 0)
            return kRock;
        if (h < 2.0f)
            return kWater5;
        if (h < 5.5f)
            return kRock;
        if (top)
            return h >= 9.5f ? kSnowyGranite : kGranite;
        return kGranite;
    case 4:
        if (y == 0)
            return kSand;
        if (h < 2.0f)
            return kWater7;
        if (h < 2.75f)
            return kSand;
        if (h < 3.75f)
            return kDarkSand;
        return top ? kGrass : kDirt;
    case 5:
        if (y == 0)
            return kGranite;
        if (h < 2.0f)
            return kWater6;
        return top ? kGrass : kDirt;
    case 7:
        if (y == 0)
            return kDirt;
        if (h < 2.25f)
            return kWater5;
        if (top)
            return h >= 2.6f ? kGrass : kDirt;
        return kDirt;
    case 8:
        if (y == 0)
            return kDirt;
        if (!top)
            return kDirt;
        if (h < 2.05f)
            return kWater5;
        if (h < 2.2f)
            return kIce;
        if (h < 2.65f)
            return kSnow;
        // The hash uses the same h as the rest of the column, so this mix of snow and other ground
        // stays repeatable.
        if (h < 2.85f && hashFraction(h) < 0.65f)
            return kSnow;
        return h < 2.75f ? kDarkSand : kGrass;
    case 9: {
        if (y == 0)
            return kSand;
        // The fraction blurs the borders between layers: f = 0.5 puts sand below 4, dark sand
        // below 6.5, rock below 10.5 and granite above.
        const float f = hashFraction(h);
        if (h < f + 3.5f)
            return kSand;
        if (h < 2.0f * f + 5.5f)
            return kDarkSand;
        if (h < 4.0f * f + 8.5f)
            return kRock;
        return kGranite;
    }
    default: // 0 and 6
        if (y == 0)
            return kDirt;
        if (h < 2.0f)
            return kWater5;
        return top ? kGrass : kDirt;
    }
}

void TerrainMap::fillColumn(int32_t x, int32_t y, int32_t z, float height)
{
    if (!insideGrid(x, y, z))
        return;
    typeGrid[typeIndex(x, y, z)] = static_cast<uint8_t>(columnType(y, height));
}

// Returns a tree kind, or -1 for none; placeTrees also plants nothing for 0. It switches on the
// raw mapType, so unknown types, though shaped like type 0, grow no trees.
int32_t TerrainMap::chooseTreeType(Block* ground, float h)
{
    if (ground == nullptr || mapType == 9)
        return -1;
    const int32_t g = ground->getTypeId();
    const float f = hashFraction(h);
    switch (mapType) {
    case 1:
        if (g == kGrass && f >= 0.3f)
            return f < 0.8f ? 1 : 2;
        break;
    case 2:
        // Higher ground needs a smaller fraction: with maxHeight 17 the threshold is 0.4 up to h =
        // 6.8 and falls to 0.2 at h = 10.2.
        if (g == kSnow && f >= std::min(1.0f - h / maxHeight - 0.2f, 0.4f))
            return truncateToInt32(100.0f * f) % 2 != 0 ? 1 : 0;
        break;
    case 3:
        if (g == kRock && f >= 0.6f)
            return f < 0.8f ? 1 : 0;
        break;
    case 4:
        if ((g == kGrass || g == kDarkSand) && f >= 0.2f)
            return 2;
        break;
    case 5:
        if (g == kGrass && f >= 0.5f)
            return f >= 0.6f ? 1 : 0;
        break;
    case 7:
        if ((g == kGrass || g == kDirt) && f >= 0.4f)
            return f >= 0.6f ? 1 : 0;
        break;
    case 8:
        if ((g == kGrass || g == kSnow || g == kDarkSand) && f >= 0.65f)
            return f >= 0.9f ? 1 : 0;
        break;
    case 0:
    case 6:
        if (g == kGrass && f >= 0.6f)
            return f >= 0.8f ? 1 : 0;
        break;
    default:
        break;
    }
    return -1;
}

namespace {

struct PlantRule {
    float below; // the rule applies while f < below
    int32_t plant;
};

// Takes the first rule that f falls under, so rules must be listed with rising limits. With {0.08,
// 101} and {0.25, 89}, f = 0.2 picks 89, and the share of 89 is the gap of 0.17. Past the last
// limit the result is -1.
int32_t firstPlant(std::initializer_list<PlantRule> rules, float f)
{
    for (const PlantRule& rule : rules)
        if (f < rule.below)
            return rule.plant;
    return -1;
}

} // namespace

int32_t TerrainMap::choosePlantType(Block* ground, float h)
{
    if (ground == nullptr)
        return -1;
    const int32_t g = ground->getTypeId();
    // Mixing in the object id lets blocks of equal height carry different plants, but it ties the
    // result to the ids the blocks were given.
    const float f = hashFraction(h + 0.01f * static_cast<float>(ground->objectId));
    switch (mapType) {
    case 1:
        if (g == kDarkSand)
            return firstPlant({{0.15f, 89}, {0.3f, 98}}, f);
        if (g == kGrass)
            return firstPlant({{0.08f, 101}, {0.25f, 89}, {0.4f, 98}, {0.42f, 88}}, f);
        break;
    case 2:
        if (g == kSnow)
            return firstPlant({{0.08f, 89}, {0.1f, 98}, {0.11f, 100}}, f);
        break;
    case 3:
        if (g == kRock)
            return firstPlant({{0.17f, 89}, {0.25f, 98}, {0.28f, 100}}, f);
        break;
    case 4:
        if (g == kDarkSand)
            return firstPlant({{0.2f, 89}, {0.35f, 98}}, f);
        if (g == kGrass)
            return firstPlant({{0.3f, 89}, {0.35f, 98}, {0.38f, 88}, {0.44f, 101}}, f);
        break;
    case 5:
        if (g == kGrass)
            return firstPlant({{0.35f, 98}, {0.4f, 89}, {0.45f, 88}, {0.48f, 99}}, f);
        break;
    case 7:
        if (g == kDirt)
            return firstPlant({{0.04f, 89}}, f);
        if (g == kGrass)
            return firstPlant({{0.3f, 98}, {0.35f, 89}, {0.4f, 99}, {0.45f, 88}, {0.46f, 100}}, f);
        break;
    case 8:
        if ((g == kGrass || g == kDarkSand) && f < 0.3f)
            return 89;
        // Since f moves in steps of 0.01, 0 passes this limit and 0.01 does not, which makes the
        // plant very rare.
        return firstPlant({{0.008f, 100}}, f);
    case 9:
        if (g == kSand)
            break;
        if (f < 0.03f)
            return 102;
        if (g == kGranite && f < 0.3f)
            return 103;
        if (f < 0.4f)
            return 89;
        break;
    case 0:
    case 6:
        if (g == kGrass)
            return firstPlant({{0.35f, 98}, {0.4f, 89}, {0.43f, 88}, {0.47f, 99}}, f);
        break;
    default:
        break;
    }
    return -1;
}

namespace {

// Plant and spawn blocks belong to nobody.
constexpr int32_t kNoOwner = 255;

enum : int32_t {
    kScrapMetal = 35,
    kPowerBlock = 70,
    kMineralDeposit = 80,
    kEquipmentSpawn = 93,
    kHealthSpawn = 94,
    kTurretSpawn = 95,
    kKelp = 102,
};

constexpr int32_t kTopFace = 0;
constexpr int32_t kSideFaces[] = {2, 3, 4, 5};

bool isSolidFullBlock(const Block* block)
{
    return block != nullptr && block->visible && block->height == 50 && !block->passable;
}

} // namespace

// Makes the block that typeGrid lists for the cell without putting it into the terrain; the caller
// has to add it.
Block* TerrainMap::createBlockAt(int32_t x, int32_t y, int32_t z)
{
    if (terrain == nullptr)
        return nullptr;
    Block* block = createBlock(terrain, getBlockType(x, y, z), 0, kNoOwner);
    if (block != nullptr && mapType == 5 && y < 6 && block->getTypeId() != kWater6) {
        // On map type 5 the lowest six rows are painted grey, darker further down. The table has
        // one entry per row, so the y < 6 test above also bounds the index.
        static constexpr uint8_t kGreyByRow[] = {136, 136, 136, 153, 187, 221};
        const uint8_t grey = kGreyByRow[y < 0 ? 0 : y];
        block->setPaintColor(grey, grey, grey, 255);
    }
    return block;
}

// Searches down from the top row and returns whatever stands highest, including things earlier
// stages placed, or null for an empty column. The terrain is not checked here; generate has done
// so.
Block* TerrainMap::topBlock(int32_t x, int32_t z)
{
    for (int32_t y = sizeY - 1; y >= 0; --y)
        if (Block* block = terrain->getBlockAt(x, y, z))
            return block;
    return nullptr;
}

// Runs once per map: a second call returns at the first test. A negative level means 6.
void TerrainMap::generate(int32_t level)
{
    if (terrain == nullptr || sizeX <= 0 || sizeY <= 0 || sizeZ <= 0 || generated)
        return;
    if (level < 0)
        level = 6;
    generationLevel = level;
    generated = true;
    terrain->waterLevel = waterSurfaceLevel;
    typeGrid.assign(static_cast<size_t>(sizeX) * static_cast<size_t>(sizeY) * static_cast<size_t>(sizeZ), 0);

    computeHeights();
    computeDepositPositions();
    for (int32_t x = 0; x < sizeX; ++x)
        for (int32_t y = 0; y < sizeY; ++y)
            for (int32_t z = 0; z < sizeZ; ++z)
                fillColumn(x, y, z, getHeight(x, z));
    // Below level 4 the height and type grids and the deposit positions are the whole result, and
    // no block is created.
    if (level < 4)
        return;

    const bool keepInWorld = level >= 6;
    buildBlocks();
    placeDeposits();
    placeTrees(keepInWorld);
    placeSpawnBlocks(keepInWorld);
    placePlants(keepInWorld);
    if (keepInWorld)
        rewriteTypeGrid();
}

void TerrainMap::buildBlocks()
{
    if (sizeY < 4)
        return;
    for (int32_t x = 0; x < sizeX; ++x) {
        for (int32_t z = 0; z < sizeZ; ++z) {
            const int32_t h = truncateToInt32(getHeight(x, z));
            // Clamped so that at least two rows are filled and three stay free at the top: with
            // sizeY 16, a height of 14 is cut to 13 blocks, rows 0 to 12.
            int32_t count = h;
            if (h < 2)
                count = 2;
            else if (h >= sizeY - 2)
                count = sizeY - 3;
            for (int32_t y = 0; y < count; ++y) {
                Block* block = createBlockAt(x, y, z);
                if (block == nullptr)
                    continue;
                terrain->addBlockAt(block, x, y, z);
                if (block->getKind() == BlockKindNatural && isSolidFullBlock(block))
                    shareInterior(block, x, y, z);
            }
        }
    }
}

// The block before the new one in x is buried on every side once the new one
// stands: it then only needs the type's shared placeholder.
void TerrainMap::shareInterior(Block*, int32_t x, int32_t y, int32_t z)
{
    // The slice at x - 1 is complete by now, because x is the outer loop of buildBlocks, so its
    // neighbours in y and z can be judged. The last slice in x has no successor and keeps its own
    // blocks.
    if (x < 1)
        return;
    Block* previous = terrain->getBlockAt(x - 1, y, z);
    if (previous == nullptr || previous->placeholder || previous->getKind() != BlockKindNatural ||
        !isSolidFullBlock(previous) || previous->structure != nullptr)
        return;
    const int32_t px = x - 1;
    auto buried = [&](int32_t bx, int32_t by, int32_t bz) { return isSolidFullBlock(terrain->getBlockAt(bx, by, bz)); };
    // A side on the edge of the world counts as covered, whereas the block above must really be
    // there.
    if (y >= 1 && !buried(px, y - 1, z))
        return;
    if (!buried(px, y + 1, z))
        return;
    if (px >= 1 && !buried(px - 1, y, z))
        return;
    if (z < sizeZ - 1 && !buried(px, y, z + 1))
        return;
    if (z >= 1 && !buried(px, y, z - 1))
        return;
    // The type is read before the block leaves the terrain, since the placeholder is looked up by
    // it.
    const int32_t type = previous->getTypeId();
    terrain->removeBlock(previous);
    previous->markForDeletion(true);
    terrain->setCellBlock(terrain->getPlaceholderBlock(type), px, y, z);
}

// Swaps the top block of a chosen column for a deposit that takes over the ground's properties, so
// the surface keeps its height. Columns topped by liquid are skipped.
void TerrainMap::placeDeposits()
{
    for (const std::pair<float, float>& position : depositPositions) {
        const int32_t x = truncateToInt32(position.first);
        const int32_t z = truncateToInt32(position.second);
        Block* ground = topBlock(x, z);
        if (ground == nullptr || ground->liquid)
            continue;
        Block* block = createBlock(terrain, kMineralDeposit, 0, kNoOwner);
        auto* deposit = dynamic_cast<TerrainResourceBlock*>(block);
        if (deposit == nullptr) {
            if (block != nullptr)
                block->markForDeletion(false);
            continue;
        }
        // Ground and row are read first, because the ground block is removed before the deposit
        // can take its cell.
        deposit->copyGroundFrom(ground);
        const int32_t y = ground->cellY;
        terrain->removeBlock(ground);
        // Ice leaves water behind when it goes; the deposit takes the cell.
        if (Block* left = terrain->getBlockAt(x, y, z); left != nullptr && left->liquid)
            terrain->removeBlock(left);
        if (terrain->addBlockAt(deposit, x, y, z) == nullptr)
            deposit->markForDeletion(false);
    }
}

// Levels 4 and 5 only list what they make in the type grid: the block's type
// goes into its cell and the block leaves the world again.
void TerrainMap::recordAndTakeOut(Block* block)
{
    // Cells outside the grid are skipped, but the block is still removed.
    if (insideGrid(block->cellX, block->cellY, block->cellZ))
        typeGrid[typeIndex(block->cellX, block->cellY, block->cellZ)] = static_cast<uint8_t>(block->getTypeId());
    terrain->removeBlock(block);
}

void TerrainMap::placeTrees(bool keepInWorld)
{
    if (treeSpacing <= 0)
        return;
    // Spacing 10 gives a jitter of 4, so neighbouring points reach at most 14 and at least 16: two
    // trees cannot aim at the same column.
    const int32_t jitter = truncateToInt32(static_cast<float>(treeSpacing) * 0.5f - 1.0f);
    for (int32_t cx = treeSpacing; cx < sizeX; cx += treeSpacing) {
        for (int32_t cz = treeSpacing; cz < sizeZ; cz += treeSpacing) {
            // Both draws come before the tests, so a point uses them up even when it is rejected.
            const int32_t x = cx + syncedRandomInt(-jitter, jitter);
            const int32_t z = cz + syncedRandomInt(-jitter, jitter);
            if (x < 0 || x >= sizeX || z < 0 || z >= sizeZ)
                continue;
            Block* ground = topBlock(x, z);
            if (ground == nullptr || ground->liquid)
                continue;
            const int32_t kind = chooseTreeType(ground, getHeight(x, z));
            if (kind < 1)
                continue;
            auto* tree = new TreeStructure(terrain, kind);
            tree->generate();
            if (terrain->placeStructureAt(tree, x, ground->cellY + 1, z, false) == nullptr) {
                // No room for it: the unplaced blocks go with the structure.
                std::vector<Block*> members(tree->blocks.begin(), tree->blocks.end());
                // The member pointers are copied beforehand because the loop below still needs
                // them once the structure has let go of its blocks.
                tree->releaseBlocks();
                for (Block* member : members)
                    member->markForDeletion(false);
                continue;
            }
            if (!keepInWorld) {
                std::vector<Block*> members(tree->blocks.begin(), tree->blocks.end());
                for (Block* member : members)
                    if (insideGrid(member->cellX, member->cellY, member->cellZ))
                        typeGrid[typeIndex(member->cellX, member->cellY, member->cellZ)] =
                            static_cast<uint8_t>(member->getTypeId());
                tree->destroyWithBlocks();
            }
        }
    }
}

void TerrainMap::placeSpawnBlocks(bool keepInWorld)
{
    if (gameState.gameMode != GameModeArena || !isMultiplayerGame() || savedGamePending || sizeX < 13)
        return;
    bool afterTurretSpawn = false;
    for (int32_t cx = 12; cx < sizeX; cx += 12) {
        for (int32_t cz = 12; cz < sizeZ; cz += 12) {
            const int32_t x = cx + syncedRandomInt(-2, 2);
            const int32_t z = cz + syncedRandomInt(-2, 2);
            if (x < 0 || x >= sizeX || z < 0 || z >= sizeZ)
                continue;
            Block* ground = topBlock(x, z);
            if (ground == nullptr)
                continue;
            BlockFace* top = ground->getFace(kTopFace);
            // A spawn block needs firm support, so liquid or a top face with too low an attach
            // level is replaced by scrap metal. The row is saved first, as the old block is gone
            // afterwards.
            if (ground->liquid || top == nullptr || top->getAttachLevel() < 3) {
                const int32_t y = ground->cellY;
                ground = terrain->replaceBlockAt(kScrapMetal, x, y, z);
                if (ground == nullptr)
                    continue;
            }
            // Drawn even when the result is ignored, which keeps the number of synced draws the
            // same. Otherwise 15% become health, 25% turret and the rest equipment spawns.
            const float u = syncedRandomFloat(0.0f, 1.0f);
            int32_t type = kEquipmentSpawn;
            // The spawn after a turret spawn is a power block. The flag carries over skipped
            // points and into the next row of the grid.
            if (afterTurretSpawn)
                type = kPowerBlock;
            else if (u < 0.15f)
                type = kHealthSpawn;
            else if (u < 0.4f)
                type = kTurretSpawn;
            afterTurretSpawn = type == kTurretSpawn;
            Block* spawn = terrain->createBlockAt(type, x, ground->cellY + 1, z, 0, kNoOwner);
            if (spawn != nullptr && !keepInWorld)
                recordAndTakeOut(spawn);
        }
    }
}

void TerrainMap::placePlants(bool keepInWorld)
{
    if (plantSpacing <= 0)
        return;
    for (int32_t x = plantSpacing; x < sizeX; x += plantSpacing) {
        for (int32_t z = plantSpacing; z < sizeZ; z += plantSpacing) {
            Block* ground = topBlock(x, z);
            if (ground == nullptr || ground->liquid || ground->getKind() != BlockKindNatural ||
                ground->getTypeId() == kMineralDeposit)
                continue;
            const int32_t type = choosePlantType(ground, getHeight(x, z));
            if (type <= 0)
                continue;
            const int32_t y = ground->cellY + 1;
            Block* plant = terrain->createBlockAt(type, x, y, z, 0, kNoOwner);
            if (plant == nullptr)
                continue;
            // Colour only: the free generator.
            const int32_t groundType = ground->getTypeId();
            // Map type 3 also has climate code 12, so it must be tested first to get its own
            // colours.
            if (mapType == 3) {
                const int32_t r = randomInt(187, 204);
                const int32_t g = randomInt(153, 170);
                plant->setPaintColor(static_cast<uint8_t>(r), static_cast<uint8_t>(g), 92, 255);
            } else if (climateCode == 12) {
                const int32_t r = randomInt(187, 204);
                const int32_t g = randomInt(204, 221);
                plant->setPaintColor(static_cast<uint8_t>(r), static_cast<uint8_t>(g), 96, 255);
            } else if (groundType != kGrass && groundType != kDirt && y >= waterSurfaceLevel) {
                const int32_t r = randomInt(204, 221);
                const int32_t g = randomInt(170, 187);
                plant->setPaintColor(static_cast<uint8_t>(r), static_cast<uint8_t>(g), 96, 255);
            }
            // Kelp grows before its root is taken out, since growKelp reads the root's cell and
            // colour.
            if (type == kKelp)
                growKelp(plant, keepInWorld);
            if (!keepInWorld)
                recordAndTakeOut(plant);
        }
    }
}

// Stacks further kelp on a root, copying its colour upwards, until the hashed length, the water
// surface or a cell that cannot be filled stops it.
void TerrainMap::growKelp(Block* kelp, bool keepInWorld)
{
    const int32_t x = kelp->cellX;
    const int32_t z = kelp->cellZ;
    const int32_t y = kelp->cellY;
    const float f = hashFraction(getHeight(x, z));
    const float g = f < 0.95f ? 10.0f * f : 20.0f * f;
    // The limit is exclusive: a root at y = 4 with f = 0.5 and the surface at 30 gives 9, so
    // blocks are added in rows 5 to 8. The second bound keeps the tip below the surface.
    const int32_t limit = std::min(truncateToInt32(static_cast<float>(y) + g), waterSurfaceLevel - 1);
    Block* below = kelp;
    std::vector<Block*> grown;
    for (int32_t ky = y + 1; ky < limit; ++ky) {
        Block* next = terrain->createBlockAt(kKelp, x, ky, z, 0, kNoOwner);
        if (next == nullptr)
            break;
        // A block's sides change material once another stands on it, so the tip keeps its own
        // look.
        for (int32_t face : kSideFaces)
            if (BlockFace* side = below->getFace(face))
                side->material = 13;
        next->setPaintColor(below->paintColor[0], below->paintColor[1], below->paintColor[2], 255);
        grown.push_back(next);
        below = next;
    }
    if (!keepInWorld)
        for (auto it = grown.rbegin(); it != grown.rend(); ++it)
            recordAndTakeOut(*it);
}

// Brings the grid in line with the world, which by now differs from the plan through capped
// columns, deposits, trees and plants. Type ids must fit in eight bits.
void TerrainMap::rewriteTypeGrid()
{
    for (int32_t x = 0; x < sizeX; ++x)
        for (int32_t y = 0; y < sizeY; ++y)
            for (int32_t z = 0; z < sizeZ; ++z) {
                const Block* block = terrain->getBlockAt(x, y, z);
                typeGrid[typeIndex(x, y, z)] = static_cast<uint8_t>(block != nullptr ? block->getTypeId() : 0);
            }
}
