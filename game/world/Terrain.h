#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "game/world/TerrainCell.h"
#include "game/world/TerrainShape.h"
#include "velmar/engine/math/Vec3.h"

class Block;
class BlockFace;
class BlockHighlight;
class BlockStructure;
class Camera;
class DirtExplosionEffect;
class GameWeapon;
class Animation;
class Light;
class TerrainCharacter;
class TerrainIconSystem;
class TerrainItem;
class TerrainLight;
class TerrainMap;
class TerrainShadowSystem;

// A cell or a point as three floats (the terrain's conversions return these).
struct CellCoords {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// What getAreaEffectAt answers: the gravity and how many zones cover the cell.
struct AreaEffectValue {
    float value = 0.0f;
    float count = 0.0f;
};

// Step and friction factors of one turn: k = 30 / frame rate, dt = 1 / frame rate.
struct TurnFactors {
    float k = 1.0f;
    float dt = 1.0f / 30.0f;
    float air = 0.97f;
    float water = 0.873f;
    float zip = 0.985f;
    float zipWater = 0.8865f;
    float waterThreshold = -999999.0f; // falling blocks slow below this y
};

// Two touching faces hold each other when both attach at level 3 or more; a
// missing face never holds.
bool facesHold(const Block* a, int faceA, const Block* b, int faceB);

// The block world: every cell of a box of cells, its per-cell records, the
// chunk meshes, the lists of what lives in the world and the queues of
// deferred block work. Cell (x, y, z) spans [50x, 50x + 50) on each axis; y is
// up. Every grid access checks its cell against the world's bounds, so cell
// coordinates from taps, records or files can never index past the grid.
class Terrain : public TerrainShape {
public:
    static constexpr float kBlockSize = 50.0f;
    static constexpr int32_t kMaxSize = 256; // cells keep their coordinates in bytes
    static constexpr int32_t kBlockAddedEvent = 7283;
    static constexpr int32_t kBlockRemovedEvent = 7284;
    static constexpr int32_t kWalkabilityChangedEvent = 7285;

    // Sizes are clamped into 1..256 cells: the cell records hold bytes.
    Terrain(int32_t sizeX, int32_t sizeY, int32_t sizeZ);
    ~Terrain() override;

    Terrain(const Terrain&) = delete;
    Terrain& operator=(const Terrain&) = delete;

    int32_t getSizeX() const { return sizeX; }
    int32_t getSizeY() const { return sizeY; }
    int32_t getSizeZ() const { return sizeZ; }

    // ---- world set-up (TerrainGeneration.cpp) ----
    virtual bool isBuilt() const;
    // ---- new world (generator) ----
    // Runs the generator once on the world seed (negative values: a random
    // type 0-9, seed 0-100000, option 6) and builds the world, unless a saved
    // game waits to finish it.
    virtual void generateWorld(int32_t mapType, int32_t seed, int32_t option);
    // A saved game could not be built: the player is told, and a random
    // world is generated in its place.
    virtual void handleLoadError();
    // Builds the world from a saved game's bytes (every version the reader
    // takes): the generator with the saved type and seed, then the records.
    // Nothing happens in a built world. A file that fails the checks leaves
    // the world unbuilt and gives false with the reason in `error`; the
    // caller then takes the load-error path.
    virtual bool loadGame(const std::vector<uint8_t>& buffer, std::string* error = nullptr);

    // ---- placement and removal (TerrainPlacement.cpp) ----
    // Whether the block would be held in the cell: the bottom row and the
    // floating-blocks option hold everything; else a neighbour whose touching
    // face and the block's both attach at level 3 or more, or liquid.
    virtual bool findAttachingNeighbour(Block* block, int32_t x, int32_t y, int32_t z);
    // Null when refused. In a built world: support, the block's own rule and
    // the occupant (replaced only when one of them allows it) are tested, and
    // event 7283 announces the placement.
    virtual Block* addBlockAt(Block* block, int32_t x, int32_t y, int32_t z);
    // A refused new block is queued for deletion.
    virtual Block* createBlockAt(int32_t typeId, int32_t x, int32_t y, int32_t z, int32_t team, int32_t owner);
    virtual Block* replaceBlockAt(int32_t typeId, int32_t x, int32_t y, int32_t z);
    virtual Block* replaceBlock(Block* block, int32_t typeId);
    virtual Block* replaceBlockAtWith(Block* block, int32_t x, int32_t y, int32_t z);
    virtual BlockStructure* placeStructureAt(BlockStructure* structure, int32_t x, int32_t y, int32_t z, bool clear);
    virtual bool canPlaceStructureAt(BlockStructure* structure, int32_t x, int32_t y, int32_t z, bool ignoreBlocks);
    // Removes a given block wherever it is: falling, in its cell or detached.
    virtual void removeBlock(Block* block);
    // Removes whatever stands in the cell; a placeholder cell is only emptied.
    virtual void removeBlockAt(int32_t x, int32_t y, int32_t z);
    // Into an empty cell only.
    virtual bool moveBlock(Block* block, int32_t x, int32_t y, int32_t z);
    virtual void markWalkabilityChanged();
    // The team and kind lists: every block but natural terrain (mineral
    // deposits excepted) is on them while it is placed.
    void registerBlockLists(Block* block);
    void unregisterBlockLists(Block* block);

    // ---- queries (TerrainQueries.cpp) ----
    // Cells whose block has the type id and the team; a negative value matches
    // any. A shared placeholder counts once per cell it fills.
    virtual int countBlocks(int32_t typeId, int32_t team);
    // The first block from the cell itself along a line of cells, or null.
    virtual Block* findBlockBelow(int32_t x, int32_t y, int32_t z);
    virtual Block* findBlockBelowWorld(float x, float y, float z);
    virtual Block* findBlockAbove(int32_t x, int32_t y, int32_t z);
    virtual Block* findBlockAboveWorld(float x, float y, float z);
    virtual Block* findBlockTowardMinusX(int32_t x, int32_t y, int32_t z);
    virtual Block* findBlockTowardMinusXWorld(float x, float y, float z);
    virtual Block* findBlockTowardPlusX(int32_t x, int32_t y, int32_t z);
    virtual Block* findBlockTowardPlusXWorld(float x, float y, float z);
    virtual Block* findBlockTowardMinusZ(int32_t x, int32_t y, int32_t z);
    virtual Block* findBlockTowardMinusZWorld(float x, float y, float z);
    virtual Block* findBlockTowardPlusZ(int32_t x, int32_t y, int32_t z);
    virtual Block* findBlockTowardPlusZWorld(float x, float y, float z);
    // The y of the top of the unbroken run of natural blocks from y = 0; 0
    // when the run is shorter than two blocks.
    virtual int getTerrainColumnHeight(int32_t x, int32_t z);
    virtual bool isCellFreeOfCharacters(int32_t x, int32_t y, int32_t z);
    // Empty (also outside the world) or a passable block.
    virtual bool isCellPassable(int32_t x, int32_t y, int32_t z);
    virtual bool isCellPassableWorld(float x, float y, float z);
    virtual TerrainCharacter* getCharacterById(int32_t id);
    // Drops the character onto the ground of column (x, z), clamped into the world.
    virtual void placeCharacterAt(TerrainCharacter* character, int32_t x, int32_t y, int32_t z);
    virtual TerrainCharacter* getCharacterAtCell(int32_t x, int32_t y, int32_t z);
    virtual TerrainCharacter* getCharacterAtPosition(const Vec3& position);
    virtual TerrainCharacter* getCharacterAtWorld(float x, float y, float z);
    // Characters of the team; all of them for a negative team.
    virtual int countCharacters(int32_t team);

    // ---- ray casts and picking (TerrainRaycast.cpp) ----
    // The segment marched in steps of 10 units; the face of the first accepted
    // block and the hit point, or null. The cell of `to` is never reported.
    virtual BlockFace* raycastBlocks(Vec3& hit, int32_t naturalOnly, bool includeShootThrough,
                                     bool includeTransparent, bool precise, bool liquidStops, const Vec3& from,
                                     const Vec3& to);
    // raycastBlocks without the hit point, liquids not stopping the ray; the
    // third argument is not used.
    virtual BlockFace* raycastBlocksSimple(int32_t naturalOnly, bool includeShootThrough, bool ignored,
                                           bool includeTransparent, bool precise, const Vec3& from,
                                           const Vec3& to);
    // The nearest face under a screen point, through the 3-D root layer's camera.
    virtual BlockFace* pickBlockAtScreenPoint(Vec3& hit, bool naturalOnly, bool skipReplaceable,
                                              bool skipPassable, float screenX, float screenY,
                                              float maxDistance);
    // The nearest character under a screen point, never the local player's own.
    virtual TerrainCharacter* pickCharacterAtScreenPoint(Vec3& position, int32_t team, float screenX,
                                                         float screenY, float maxDistance);

    // ---- face visibility, surface links and shading (TerrainFaces.cpp) ----
    // Which faces around the cell are drawn, blocked and linked; nothing
    // while the world is being built.
    virtual void updateBlockFaces(int32_t x, int32_t y, int32_t z);
    virtual void updateCornerShading(int32_t x, int32_t y, int32_t z);
    // An occluder: neither transparent nor marked to cast no corner shade.
    virtual bool isBlockMeshed(const Block* block) const;
    virtual void updateColumnShading(int32_t x, int32_t z, Block* block);
    virtual void refreshFaceLights(Block* block);
    // The build pass of a new or loaded world: every occupied cell's faces,
    // column by column, each column's shade after its cells.
    void updateWorldFaces();

    // ---- drawing (TerrainDrawing.cpp) ----
    // Once per frame: hides the meshes out of view or without content.
    virtual void cullChunks(Camera* camera);

    // ---- lights (TerrainLighting.cpp) ----
    virtual void setAmbientColor(int32_t r, int32_t g, int32_t b, float value);
    virtual void setBrightness(float value);
    virtual int32_t getLightLevel(int32_t x, int32_t y, int32_t z);
    virtual int32_t getLightLevelWorld(float x, float y, float z);
    virtual TerrainLight* addLightAtWorld(int32_t intensity, float radius, float x, float y, float z);
    virtual TerrainLight* addLightAt(int32_t intensity, int32_t x, int32_t y, int32_t z, float radius);
    virtual void removeLight(TerrainLight* light);
    virtual void setLightCell(TerrainLight* light, int32_t x, int32_t y, int32_t z, bool force);
    virtual void setLightPosition(TerrainLight* light, bool force, float x, float y, float z);
    virtual bool isCellNonSolid(int32_t x, int32_t y, int32_t z);
    virtual void markCellDirty(TerrainCell* cell);
    virtual void markCellDirtyAt(int32_t x, int32_t y, int32_t z);
    virtual void updateCellLight(int32_t x, int32_t y, int32_t z);
    virtual void markLightsNear(int32_t x, int32_t y, int32_t z);
    // The lights step of a turn: pending lights placed again, then every
    // dirty cell's corners.
    void updateLights();
    // Construction and destruction steps of the lights and the icon and
    // shadow systems.
    void setUpLighting();
    void detachIconSystem();
    void releaseLights();
    // Level light 0-15 (light level 1-16), or null once its layer deleted it.
    Light* getLevelLight(int32_t index);

    // ---- power (PowerGrid.cpp) ----
    virtual void updatePowerGrid();

    // ---- the turn (TerrainUpdate.cpp) ----
    // One lockstep turn of the block world, in a fixed order.
    virtual void updateTurn();
    virtual void pause();
    virtual void resume();
    // Friction factors and step of the current turn, computed at its start.
    TurnFactors turnFactors;
    // Each liquid queue runs at most this many steps a turn, from its front.
    static constexpr size_t kLiquidStepsPerTurn = 20;
    // The turn's stages for falling blocks and characters.
    void updateFallingBlocks();
    void crushUnder(Block* block);
    void updateCharacters();

    // ---- falling blocks and support (TerrainFalling.cpp) ----
    virtual void checkSupportAround(int32_t x, int32_t y, int32_t z);
    virtual void startBlockFalling(int32_t x, int32_t y, int32_t z, float speed);
    virtual bool landFallingBlock(Block* block, int32_t x, int32_t y, int32_t z);

    // ---- liquids (TerrainLiquid.cpp) ----
    virtual void flowLiquidAt(int32_t x, int32_t y, int32_t z);
    virtual void drainLiquidAround(int32_t x, int32_t y, int32_t z, int32_t type);
    // Inside the world or next to it: only such a cell has neighbours inside.
    bool touchesWorld(int32_t x, int32_t y, int32_t z) const;

    // ---- character physics (TerrainPhysics.cpp) ----
    // One step for an airborne character that is not immobilised.
    virtual void updateCharacterPhysics(TerrainCharacter* character);

    // ---- area damage, gravity zones, dust, ping, highlight (TerrainAreaEffects.cpp) ----
    virtual void damageBlocksInRadius(int32_t team, int32_t flags, GameWeapon* attacker, const Vec3& center,
                                      float radius, float push, float damage);
    virtual AreaEffect* addAreaEffect(int32_t cellX, int32_t cellY, int32_t cellZ, float strength, float radius,
                                      float duration);
    // (value, count) of the gravity at a cell.
    virtual AreaEffectValue getAreaEffectAt(int32_t x, int32_t y, int32_t z);
    virtual AreaEffectValue getAreaEffectAtWorld(float x, float y, float z);
    virtual DirtExplosionEffect* createDustEffectAt(const Vec3& position, bool burst, bool extraParticles,
                                                    float size);
    virtual void emitDustBurstAt(const Vec3& position, float size);
    virtual void emitDustParticleAt(const Vec3& position, float size);
    virtual Animation* pingLocation(int32_t x, int32_t y, int32_t z, int32_t face);
    virtual Animation* pingWorldLocation(const Vec3& position);
    virtual void highlightBlock(Block* block, int32_t face, int32_t type, bool inset, bool hideOthers,
                                float fadeAfter);
    virtual void highlightStructure(BlockStructure* structure, int32_t face, int32_t type, bool inset,
                                    float fadeAfter);
    virtual void highlightCell(int32_t face, int32_t type, bool inset, float width, float height, float depth,
                               float cellX, float cellY, float cellZ, float fadeAfter);
    virtual void clearHighlight();
    virtual void resetHighlight();

    // ---- placeholders ----
    // The one shared block of a type for untouched natural cells: made on
    // first use (team 0, owner 255, the placeholder flag set) and owned here.
    // Null for a type without a block.
    Block* getPlaceholderBlock(int32_t typeId);

    // ---- the grid and its conversions ----
    // Stores the pointer (or null) when the cell is inside; nothing else.
    virtual void setCellBlock(Block* block, int32_t x, int32_t y, int32_t z);
    virtual TerrainShape* getSolidChunk(int32_t cx, int32_t cy, int32_t cz) const;
    virtual TerrainShape* getPlantChunk(int32_t cx, int32_t cy, int32_t cz) const;
    // Kind 1 the water mesh, kind 2 the plant chunk of the cell, else its solid chunk.
    virtual TerrainShape* getChunkForBlock(int32_t meshKind, int32_t x, int32_t y, int32_t z) const;
    virtual TerrainCell* getCellData(int32_t x, int32_t y, int32_t z);
    virtual TerrainCell* getCellDataAtPosition(const Vec3& position);
    virtual TerrainCell* getCellDataAtWorld(float x, float y, float z);
    // Null outside the world.
    virtual Block* getBlockAt(int32_t x, int32_t y, int32_t z) const;
    virtual Block* getBlockAtPosition(const Vec3& position) const;
    // Each coordinate / 50 truncated toward zero: -10 is cell 0, -50 cell -1.
    virtual Block* getBlockAtWorld(float x, float y, float z) const;
    // Truncated, then clamped into the world.
    virtual CellCoords worldToBlockCoords(const Vec3& position) const;
    virtual CellCoords getBlockCorner(int32_t x, int32_t y, int32_t z) const;
    virtual CellCoords getBlockCenter(int32_t x, int32_t y, int32_t z) const;
    virtual bool isInside(int32_t x, int32_t y, int32_t z) const;
    virtual bool isInsideWorld(float x, float y, float z) const;

    // A world coordinate to its cell coordinate (truncation toward zero; NaN
    // and values beyond int32 saturate instead of being undefined).
    int32_t worldToCell(float value) const;

    // ---- fields ----
    float inverseBlockSize = 0.02f;
    int32_t notBuilt = 1;
    bool walkabilityChanged = false;
    bool paused = false;
    int32_t highlightedBlockId = -1;
    CellCoords highlightedCell{-1.0f, -1.0f, -1.0f};
    std::map<int32_t, Block*> placeholderBlocks; // one shared block per type id, owned
    std::vector<CellCoords> supportQueue;
    std::vector<CellCoords> liquidFlowQueue;
    struct LiquidDrain {
        float x, y, z, type;
    };
    std::vector<LiquidDrain> liquidDrainQueue;
    std::vector<TerrainCell*> dirtyCells;
    std::list<TerrainShape*> meshes; // every chunk mesh and the water mesh, owned
    std::vector<std::vector<std::vector<TerrainShape*>>> solidChunks; // [cx][cy][cz]
    std::vector<std::vector<std::vector<TerrainShape*>>> plantChunks;
    TerrainShape* waterMesh = nullptr;
    std::list<Block*> activeBlocks;
    std::list<Block*> fallingBlocks; // owned; never in the grid while falling
    std::map<int32_t, std::list<Block*>> blocksByTeam;
    std::map<int32_t, std::list<Block*>> blocksByKind;
    std::list<TerrainCharacter*> characters;
    std::list<TerrainItem*> items;
    std::vector<Light*> levelLights;
    std::list<TerrainLight*> lights;
    std::list<AreaEffect> areaEffects;
    TerrainMap* generator = nullptr;
    Light* ambientLight = nullptr;
    TerrainShadowSystem* shadowSystem = nullptr;
    TerrainIconSystem* iconSystem = nullptr;
    BlockHighlight* highlight = nullptr;
    int32_t chunkSize = 10;
    float viewDistance = 3600.0f;
    int32_t waterLevel = 0; // sea level in cells; 0 none
    bool floatingBlocks = false;
    bool smoothLighting = true;
    float gravity = -1.5f;
    float friction = 0.97f;
    float brightness = 0.9f;
    int32_t ambientColor[3] = {255, 255, 255};
    // Set while the build pass runs: corners are shaded once at its end
    // instead of 27 times per cell, with the same result.
    bool deferCornerShading = false;

protected:
    size_t cellIndex(int32_t x, int32_t y, int32_t z) const
    {
        return (static_cast<size_t>(x) * sizeY + y) * sizeZ + z;
    }

    int32_t sizeX;
    int32_t sizeY;
    int32_t sizeZ;
    // The grid and the cell records, flat, x outermost, then y, then z.
    std::vector<Block*> blocks;
    std::vector<TerrainCell> cells;
};
