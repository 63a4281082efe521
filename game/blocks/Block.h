#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "game/blocks/BlockDestructable.h"
#include "game/blocks/BlockTypeWord.h"
#include "velmar/engine/math/Vec3.h"

class BlockFace;
class BlockPower;
class BlockStructure;
class Box;
class GameAction;
class GameCurrencyAmount;
class GameWeapon;
class Terrain;
class TerrainCharacter;
class TerrainModel;
class TerrainShape;
struct TurnActionRecord;

// One cell of the block world. A plain object (no engine Object): created only
// by the block factory, owned by the terrain while placed, deleted at once or
// at the end of the turn through the delete queue. It owns its weapon, power
// object, produced item, actions, faces, model and damage flash.
class Block : public BlockDestructable {
public:
    static constexpr int32_t kActionSlots = 4;
    static constexpr int32_t kFaceCount = 6;

    // Takes an object id only with a terrain; team 0 and owner 255 until the
    // factory stamps them.
    Block(Terrain* terrain, int32_t typeId);
    ~Block() override;

    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    // ---- virtual operations, in slot order ----
    // Placeholders and the bottom row take nothing; a structure that shares
    // hit points takes the hit instead.
    bool takeDamage(int32_t damageType, float amount, float piercing) override;
    void heal(float amount) override;
    void destroy() override;
    // The second construction step, once type, team and owner are set.
    virtual void init();
    virtual bool hasFaceAddOns();
    // Queued once; without queueing, deleted at once (and taken off the queue).
    virtual void markForDeletion(bool queue);
    virtual bool isMarkedForDeletion() const;
    // Unless marked for deletion, the terrain removes it.
    virtual void removeFromTerrain();
    virtual void onAddedToTerrain();
    virtual void onRemovedFromTerrain();
    virtual void applyObjectStats();
    virtual TerrainShape* getChunk() const;
    virtual void setChunk(TerrainShape* newChunk);
    virtual void unlinkFaces(bool removeQuads);
    // Geometry (BlockGeometry.cpp): the faces' quads in the chunk mesh.
    virtual void buildGeometry();
    virtual void removeGeometry();
    virtual void updateFace(int32_t index, bool build);
    virtual void removeFaceGeometry(int32_t index);
    // Null for an index outside 0-5.
    virtual BlockFace* getFace(int32_t index) const;
    // The face on the axis of the smallest offset from the centre; ties: the top.
    virtual BlockFace* getFaceNearestPoint(float x, float y, float z) const;
    virtual void setWidth(uint8_t units);
    virtual void setHeight(uint8_t units);
    virtual void setDepth(uint8_t units);
    virtual bool canBeAddedAt(int32_t x, int32_t y, int32_t z);
    virtual void setMountFace(BlockFace* face);
    // Null leaves the structure; a block already in one stays there.
    // Placeholders never join.
    virtual void setStructure(BlockStructure* structure);
    // Takes ownership; without a terrain the model is released (BlockModel.cpp).
    virtual void setModel(TerrainModel* newModel);
    virtual bool takeDamageAt(int32_t source, float amount, float x, float y, float z);
    virtual void clearAttachedObject();
    virtual void extraHook1();
    virtual Vec3 getCell() const;
    virtual void moveToCell(int32_t x, int32_t y, int32_t z);
    virtual void translate(float dx, float dy, float dz);
    virtual void extraHook2();
    virtual bool isSeeThrough() const;
    virtual Block* getBlockAbove() const;
    virtual Block* getBlockBelow() const;
    virtual Block* getBlockPlusX() const;
    virtual Block* getBlockMinusX() const;
    virtual Block* getBlockPlusZ() const;
    virtual Block* getBlockMinusZ() const;
    virtual void onStartFalling();
    virtual void onLanded();
    virtual void setPaintColor(uint8_t r, uint8_t g, uint8_t b, uint8_t alpha);
    virtual void setFacePaintColor(BlockFace* face, uint8_t r, uint8_t g, uint8_t b, uint8_t alpha);
    // Releases the held item, if any, and holds the new one.
    virtual void setProducedItem(GameCurrencyAmount* item);
    // The caller owns the result.
    virtual GameCurrencyAmount* takeProducedItem();
    virtual GameCurrencyAmount* collect(TerrainCharacter* target);
    virtual void extraHook4();
    virtual void extraHook5();
    virtual void onCharacterEnter(TerrainCharacter* character);
    virtual void onCharacterExit(TerrainCharacter* character);
    // Icons over the block (BlockIcons.cpp): kind 0 the unpowered warning,
    // kind 2 the team marker.
    virtual void hideIcon();
    virtual void showIcon();
    virtual void showIconOfKind(int32_t kind);
    virtual void hideIconOfKind(int32_t kind);
    virtual bool anyFaceHasAddOn() const;
    // Null once all four slots are taken, even for a type the block holds.
    virtual GameAction* getAction(int32_t type, const std::string& name);
    virtual void removeAction(int32_t type);
    virtual GameAction* findAction(int32_t type) const;
    // An executed turn action on this block; false when not handled. The
    // acting player is the record's player number.
    virtual bool doGameAction(const TurnActionRecord& action);
    virtual bool doCharacterTargetAction(const TurnActionRecord& action, TerrainCharacter* character);
    virtual bool doBlockTargetAction(const TurnActionRecord& action, Block* block);
    virtual bool doFaceTargetAction(const TurnActionRecord& action, BlockFace* face);
    virtual bool ownsAction(const GameAction* action) const;
    virtual bool hasActionOfType(const GameAction* action) const;
    virtual void refreshModel();
    virtual void pause();
    virtual void resume();
    virtual void updateTurn();
    // False when the code is already set.
    virtual bool setStateCode(uint8_t code);
    // The 40-byte saved-game record (BlockSaveRecord.cpp): the base reads the
    // paint colour and the hit points back, classes add their own values from
    // byte 24 on.
    static constexpr size_t kSaveRecordSize = 40;
    virtual void readSaveRecord(const uint8_t* record);
    virtual void writeSaveRecord(uint8_t* record) const;

    // ---- type word ----
    int32_t getTypeId() const { return typeWord.typeId; }
    int32_t getKind() const { return typeWord.kind; }
    int32_t getTeam() const { return typeWord.team; }
    int32_t getOwner() const { return typeWord.owner; }

    // ---- fields ----
    uint8_t stateCode = 80; // 'P'; turrets use 'R' while attacking
    bool markedForDeletion = false;
    Terrain* terrain;              // not owned; null once marked for deletion
    TerrainShape* chunk = nullptr; // not owned
    GameWeapon* weapon = nullptr;
    BlockPower* powerObject = nullptr;
    GameCurrencyAmount* producedItem = nullptr;
    int32_t objectId;
    int32_t splitMark = -1;
    BlockTypeWord typeWord;
    uint8_t meshKind = 0;  // 0 solid, 1 water, 2 plants
    uint8_t faceShape = 0; // 0 cube, 1 crossed, 2 top only
    bool active = false;
    bool falling = false;
    bool placeholder = false;
    bool visible = true;
    bool lightPassesThrough = false;
    bool transparent = false;
    bool noCornerShade = false;
    bool liquid = false;
    uint8_t waterPlacement = 0; // 0 refused, 1 replaces the water, 2 one cell higher
    bool replacesTarget = false;
    bool replaceable = false;
    bool attackable = true;
    bool shootThrough = false;
    bool passable = false;
    uint8_t paintColor[3] = {238, 238, 238};
    uint8_t faceAlpha = 255;
    int16_t cellX = -1;
    int16_t cellY = -1;
    int16_t cellZ = -1;
    Vec3 corner{0.0f, 0.0f, 0.0f};
    Vec3 center{25.0f, 25.0f, 25.0f};
    float fallSpeed = 0.0f;
    uint8_t width = 50;
    uint8_t height = 50;
    uint8_t depth = 50;
    GameAction* actions[kActionSlots] = {};
    BlockFace* faces[kFaceCount] = {};
    BlockStructure* structure = nullptr; // not owned
    TerrainModel* model = nullptr;
    Box* damageFlash = nullptr;

protected:
    // Stores one of the size bytes and has the faces rebuilt; only with a terrain.
    void resize(uint8_t& extent, uint8_t units);
    bool sharesStructureHitPoints() const;
    void rustle(const TerrainCharacter* character) const;
    // The neighbour at an offset; null without a terrain, for a placeholder or
    // (when asked) while falling.
    Block* neighbourAt(int32_t dx, int32_t dy, int32_t dz, bool nullWhileFalling) const;
    // The model's share of deletion, moves and paint (BlockModel.cpp).
    void releaseModel();
    void moveModel(float dx, float dy, float dz);
    void setModelColor(uint8_t r, uint8_t g, uint8_t b);
};

// A block that acts each turn: the terrain keeps it on its active list.
class ActiveBlock : public Block {
public:
    ActiveBlock(Terrain* terrain, int32_t typeId);

    void applyObjectStats() override;
    // Counts game time and regenerates once per whole second of it.
    void updateTurn() override;
    // Called once by every updateTurn; does nothing here.
    virtual void turnHook();

    float turnTime = 0.0f;
    int32_t regenPerSecond = 0;
};
