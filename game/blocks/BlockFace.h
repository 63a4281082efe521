#pragma once

#include <cstdint>
#include <string>

#include "game/blocks/FaceDirection.h"
#include "velmar/engine/math/CollisionTriangle.h"
#include "velmar/engine/math/Vec3.h"

class Block;
class BlockFaceAddOn;
class TerrainCharacter;
struct PathSearchNode;

// One side of a block: its tile and colour, visibility, light and shading,
// the add-on mounted on it, walking and climbing costs, and its links to the
// neighbouring faces across its four edges (the walkable surface).
class BlockFace {
public:
    static constexpr int32_t kLinkSlots = 4;

    BlockFace(Block* block, uint8_t direction);
    ~BlockFace();

    BlockFace(const BlockFace&) = delete;
    BlockFace& operator=(const BlockFace&) = delete;

    // The face's centre moved 0.0001 into the block; sides use the full edge
    // of 50, the top the block's height.
    Vec3 getCenter() const;
    // One of the two triangles covering the face (which 0 or 1), in world space.
    CollisionTriangle getTriangle(int32_t which) const;
    // A stem with a number from the free generator, and ".wav"; "" for none.
    std::string getImpactSound() const;
    // The material's debris colour scaled by colorR / 255.
    uint32_t getParticleColor() const;
    BlockFaceAddOn* attachAddOn(int32_t type, int32_t team, int32_t owner);
    void detachAddOn();
    int32_t getAddOnType() const;
    int32_t getAttachLevel() const;
    float getClimbCostFactor() const;
    float getMoveCostFactor() const;
    bool isClimbable() const;
    bool hasGeometry() const { return geometryIndex >= 0; }
    // The face's quad in its block's chunk mesh (BlockFaceQuad.cpp).
    void buildQuad();
    void removeQuad();
    void translate(float dx, float dy, float dz);
    void setColor(uint8_t r, uint8_t g, uint8_t b);
    void setShade(float value);
    void updateLight();
    // Blocking drops every link and the add-on; unblocking restores nothing.
    void setBlocked(bool value);
    void link(BlockFace* other, bool bothWays);
    void unlink(BlockFace* other, bool bothWays);
    void unlinkAll();
    BlockFace* getLink(int32_t slot) const;
    void onCharacterEnter(TerrainCharacter* character);
    void onCharacterExit(TerrainCharacter* character);

    Block* block; // the owner; null once the block is marked for deletion
    BlockFaceAddOn* addOn = nullptr;
    int32_t pathStamp = -1;
    PathSearchNode* pathNode;
    uint8_t colorR;
    uint8_t colorG;
    uint8_t colorB;
    uint8_t direction;
    uint8_t material = 0;
    uint8_t tileSpan = 1;
    uint8_t attachLevel = 255;
    bool blocked = false;
    bool climbable = false;
    uint8_t climbCostPercent;
    uint8_t moveCostPercent = 0;
    bool shaded = false;
    uint8_t cornerShade[4] = {255, 255, 255, 255};
    int32_t geometryIndex = -1;
    float light = 0.0f;
    BlockFace** links = nullptr; // four slots, made on first use, owned
};

// The debris colour of a material (0xRRGGBB); above 60 0xCCCCCC.
uint32_t materialColor(int32_t material);

// ---- quads (BlockFaceQuad.cpp) ----
// The tile rectangle a face's quad samples: u left to right, v from the
// tile's top edge down.
struct QuadTexCoords {
    float uLeft;
    float uRight;
    float vTop;
    float vBottom;
};

// Brightness taken off by direction: top 0, bottom 0.25, sides x 0.2, sides z 0.1.
float faceDirectionShade(int32_t direction);
// max(light, 0.8 shaded or 1) less the direction's shade, clamped into 0..1.
float faceBrightness(const BlockFace& face);
// From the face's material in an atlas of atlasSize x atlasSize tiles; a
// span (tileSpan x tilingFactor) of 2 or more spreads one tile over that
// many faces by the block's cell.
QuadTexCoords faceTexCoords(const BlockFace& face, int32_t atlasSize, int32_t tilingFactor);
