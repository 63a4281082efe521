#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "velmar/engine/core/Object.h"

class Block;
class Terrain;

// Turns a terrain type and a seed into a world of blocks and keeps the
// generated type of every cell, so that a saved game only stores the cells
// that differ from it. Heights and materials are hash functions of the seed
// and the cell; every random draw comes from the synchronised generator
// (plant tints, which only colour, come from the free one).
class TerrainMap : public Object {
public:
    // A negative seed is replaced by a synchronised draw in [0, 100000].
    TerrainMap(Terrain* terrain, int32_t mapType, int32_t seed);
    ~TerrainMap() override;

    // Value noise with cosine interpolation, in [-1, 1].
    virtual float noise2D(float a, float b);
    virtual void smoothHeights(float limit);
    // Steps of 0.01; a negative argument can give a negative fraction.
    virtual float hashFraction(float v);
    // Runs once; a negative level means 6.
    virtual void generate(int32_t level);
    // 0 outside the grid.
    virtual float getHeight(int32_t x, int32_t z);
    // Writes the generated type of one cell into typeGrid.
    virtual void fillColumn(int32_t x, int32_t y, int32_t z, float height);
    // 0 for an empty cell or one outside the world.
    virtual int32_t getBlockType(int32_t x, int32_t y, int32_t z);
    virtual Block* createBlockAt(int32_t x, int32_t y, int32_t z);
    // 1 or 2 build a tree; 0 or -1 none.
    virtual int32_t chooseTreeType(Block* ground, float height);
    // A plant type id, or -1.
    virtual int32_t choosePlantType(Block* ground, float height);

    // Steps 3-5 of a generation, open for tests of the height field.
    void computeHeights();
    void computeDepositPositions();

    // The lattice hash of the noise at an integer corner.
    static float cornerHash(int32_t x, int32_t z);
    // The generated type of a cell of a column of the given height, before
    // any block is made (the rules of fillColumn without the grid).
    int32_t columnType(int32_t y, float height);
    bool isGenerated() const { return generated; }

    std::vector<std::vector<float>> heightGrid;
    bool generated = false;
    float seed = 0.0f;
    int32_t generationLevel = 6;
    int32_t mapType = 0;
    int32_t climateCode = 11;
    int32_t sizeX = 0;
    int32_t sizeY = 0;
    int32_t sizeZ = 0;
    int32_t heightOctaves = 4;
    float heightPersistence = 0.0f;
    float heightScale = 1.0f;
    float maxHeight = 0.0f;
    float minHeight = 0.0f;
    int32_t surfaceDepth = 3;
    int32_t waterSurfaceLevel = 0;
    float depositDensity = 0.5f;
    int32_t treeSpacing = 8;
    int32_t plantSpacing = 1;
    Terrain* terrain = nullptr;
    std::string rareMineral;
    std::vector<std::pair<float, float>> depositPositions;
    // size x by size y by size z bytes, x outermost, then y, then z.
    std::vector<uint8_t> typeGrid;
    // The synchronised draws counted from the world seed to the end of
    // generate (the terrain sets the generator back afterwards).
    int32_t generationDraws = 0;

private:
    size_t typeIndex(int32_t x, int32_t y, int32_t z) const;
    bool insideGrid(int32_t x, int32_t y, int32_t z) const;
    void buildBlocks();
    void shareInterior(Block* added, int32_t x, int32_t y, int32_t z);
    void placeDeposits();
    void placeTrees(bool keepInWorld);
    void placeSpawnBlocks(bool keepInWorld);
    void placePlants(bool keepInWorld);
    void growKelp(Block* kelp, bool keepInWorld);
    void recordAndTakeOut(Block* block);
    void rewriteTypeGrid();
    Block* topBlock(int32_t x, int32_t z);
};

std::string getTerrainTypeName(int32_t type);
std::string getRareMineralForTerrainType(int32_t type);
std::string getAmbientSoundForTerrainType(int32_t type);
