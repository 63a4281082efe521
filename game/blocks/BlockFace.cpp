/*
 * Answers where a block's side lies, how it sounds when hit and what walking or climbing over it
 * costs, and manages its single add-on and its links to neighbouring faces. Size, position and
 * terrain are read from the owning block on each call, and the position, triangle and sound
 * queries still answer when that block is null. A mounted add-on replaces the face's own attach
 * level and cost percentages. Blocking drops links and add-on together, and link refuses blocked
 * faces, so a face must be unblocked before it can be joined again.
 */
#include "game/blocks/BlockFace.h"

#include "game/blocks/Block.h"
#include "game/blocks/BlockFaceAddOn.h"
#include "game/blocks/PathSearchNode.h"
#include "game/world/Terrain.h"
#include "velmar/engine/math/Random.h"

namespace {

constexpr uint32_t kMaterialColors[61] = {
    0x6E9AA1, 0x4A5D26, 0x4A5D26, 0x523F19, 0xC2AD75, 0x847A57, 0x736C43, 0x555146,
    0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xCCCCCC, 0xC7C1A7, 0x43372A, 0x4B5B1E,
    0xCCCCCC, 0xCCCCCC, 0xCCCCCC, 0xCCCCCC, 0xCCCCCC, 0xCCCCCC, 0xCCCCCC, 0xCCCCCC,
    0x552E16, 0x664E40, 0x5A503A, 0x5A503A, 0xF6E9E0, 0xD1CEC7, 0xDACCA8, 0xDACCA8,
    0x96864E, 0x878587, 0x878587, 0x94442A, 0x8A8683, 0x7F7872, 0x7F7872, 0x7F7872,
    0x817D75, 0x584E45, 0x707058, 0x707058, 0x706C61, 0x706C61, 0x545955, 0x545955,
    0x64605D, 0x3F4437, 0x8A8783, 0x303636, 0x303636, 0x656E6B, 0x8F8F92, 0xCCCCCC,
    0x9B845E, 0x9B845E, 0x5C6150, 0xCCCCCC, 0xDDDDDD,
};

std::string numbered(const char* stem, int32_t count)
{
    return stem + std::to_string(randomInt(1, count)) + ".wav";
}

bool inRange(int32_t value, int32_t low, int32_t high)
{
    return value >= low && value <= high;
}

} // namespace

uint32_t materialColor(int32_t material)
{
    // The table ends at index 60, while getImpactSound also tests materials 61 to 63; those get
    // the fallback grey here.
    if (material < 0 || material > 60)
        return 0xCCCCCC;
    return kMaterialColors[material];
}

// The owner's paint is copied once, so repainting the block later does not reach the face by
// itself. The path node pool must already hold an entry, since the face points at its front.
BlockFace::BlockFace(Block* owner, uint8_t faceDirection)
    : block(owner),
      pathNode(&pathNodePool().front()),
      colorR(owner ? owner->paintColor[0] : 238),
      colorG(owner ? owner->paintColor[1] : 238),
      colorB(owner ? owner->paintColor[2] : 238),
      direction(faceDirection),
      climbCostPercent(faceDirection == FaceTop ? 0 : 5)
{
}

BlockFace::~BlockFace()
{
    // Frees only this face's slots. Neighbours that still point here are not told, so unlinkAll
    // has to run beforehand.
    delete[] links;
    // The add-on is an engine object: given up, deleted with the frame's released objects.
    if (addOn) {
        // The add-on can outlive this face until its deletion, so its back pointer is cleared
        // first.
        addOn->face = nullptr;
        addOn->release(1);
    }
}

Vec3 BlockFace::getCenter() const
{
    if (!block)
        return {};
    const Vec3& c = block->center;
    const Vec3& o = block->corner;
    constexpr float inset = 0.0001f;
    switch (direction) {
    // Coordinates stay relative to the terrain, unlike getTriangle. With the corner at y 100 and a
    // height of 25, the top centre lies at 124.9999.
    case FaceTop: return {c.x, o.y + block->height - inset, c.z};
    case FaceBottom: return {c.x, o.y + inset, c.z};
    case FaceMinusX: return {o.x + inset, c.y, c.z};
    case FacePlusX: return {o.x + 50.0f - inset, c.y, c.z};
    case FaceMinusZ: return {c.x, c.y, o.z + inset};
    case FacePlusZ: return {c.x, c.y, o.z + 50.0f - inset};
    default: return {};
    }
}

CollisionTriangle BlockFace::getTriangle(int32_t which) const
{
    CollisionTriangle triangle;
    if (!block)
        return triangle;
    float tx = 0.0f, ty = 0.0f, tz = 0.0f;
    if (block->terrain) {
        tx = block->terrain->x;
        ty = block->terrain->y;
        tz = block->terrain->z;
    }
    // Width and depth spread evenly around the centre, while height grows up from the corner. A
    // width of 30 around x 25 spans 10 to 40, before the terrain's offset.
    const float x0 = block->center.x - block->width / 2.0f + tx;
    const float x1 = block->center.x + block->width / 2.0f + tx;
    const float y0 = block->corner.y + ty;
    const float y1 = block->corner.y + block->height + ty;
    const float z0 = block->center.z - block->depth / 2.0f + tz;
    const float z1 = block->center.z + block->depth / 2.0f + tz;
    const bool first = which == 0;
    switch (direction) {
    case FaceTop:
        if (first)
            triangle.set(x0, y1, z0, x1, y1, z0, x1, y1, z1);
        else
            triangle.set(x0, y1, z0, x1, y1, z1, x0, y1, z1);
        break;
    case FaceBottom:
        if (first)
            triangle.set(x0, y0, z0, x1, y0, z0, x1, y0, z1);
        else
            triangle.set(x0, y0, z0, x1, y0, z1, x0, y0, z1);
        break;
    case FaceMinusX:
        if (first)
            triangle.set(x0, y0, z0, x0, y0, z1, x0, y1, z0);
        else
            triangle.set(x0, y0, z1, x0, y1, z0, x0, y1, z1);
        break;
    case FacePlusX:
        if (first)
            triangle.set(x1, y0, z0, x1, y0, z1, x1, y1, z1);
        else
            triangle.set(x1, y0, z0, x1, y1, z1, x1, y1, z0);
        break;
    case FaceMinusZ:
        if (first)
            triangle.set(x1, y0, z0, x1, y1, z0, x0, y1, z0);
        else
            triangle.set(x1, y0, z0, x0, y1, z0, x0, y0, z0);
        break;
    case FacePlusZ:
        if (first)
            triangle.set(x0, y0, z1, x1, y0, z1, x1, y1, z1);
        else
            triangle.set(x0, y0, z1, x1, y1, z1, x0, y1, z1);
        break;
    default: break;
    }
    return triangle;
}

std::string BlockFace::getImpactSound() const
{
    if (!block)
        return numbered("impact_default", 3);
    // The material decides only for visible solid blocks. One without a case here, such as 1 or
    // 55, falls through to the choice by block kind below.
    if (block->visible && block->meshKind == 0) {
        const int32_t m = material;
        if (m == 0)
            return "";
        if (m == 2 || m == 3 || m == 5 || m == 9 || inRange(m, 28, 39) || m == 62)
            return numbered("impact_dirt", 4);
        if (m == 4)
            return numbered("impact_sand", 2);
        if (m == 6 || m == 7 || m == 10)
            return numbered("impact_rock", 4);
        if (m == 8)
            return block->getTypeId() == 8 ? numbered("impact_dirt", 4) : numbered("impact_snow", 5);
        if (inRange(m, 24, 27) || m == 56 || m == 61)
            return numbered("impact_wood", 2);
        if (inRange(m, 40, 54) || m == 63)
            return numbered("impact_metal", 4);
    }
    switch (block->getKind()) {
    case 3: case 5: case 6: case 8: case 9: case 11: case 14: case 15:
        return numbered("impact_metal", 4);
    default:
        break;
    }
    if (block->getTypeId() == 84)
        return numbered("impact_metal", 4);
    return numbered("impact_default", 3);
}

uint32_t BlockFace::getParticleColor() const
{
    const uint32_t base = materialColor(material);
    const uint32_t r = ((base >> 16) & 0xFF) * colorR / 255;
    const uint32_t g = ((base >> 8) & 0xFF) * colorR / 255;
    const uint32_t b = (base & 0xFF) * colorR / 255;
    return (r << 16) | (g << 8) | b;
}

BlockFaceAddOn* BlockFace::attachAddOn(int32_t type, int32_t team, int32_t owner)
{
    if (addOn)
        return nullptr;
    addOn = createFaceAddOn(this, type, team, owner);
    if (!addOn)
        return nullptr;
    // A refused add-on is let go before onAttached has run, so it gets no onDetached either, and
    // the face is free for another attempt.
    if (!addOn->canAttachTo(this)) {
        addOn->face = nullptr;
        addOn->release(1);
        addOn = nullptr;
        return nullptr;
    }
    if (addOn->climbable && block && block->terrain)
        block->terrain->markWalkabilityChanged();
    addOn->onAttached();
    return addOn;
}

void BlockFace::detachAddOn()
{
    if (!addOn)
        return;
    // The hook runs while face and add-on still point at each other; the pointers are cut only
    // after the model and walkability are dealt with.
    addOn->onDetached(false);
    // The model goes now, as a block's does, even while its world is torn down.
    addOn->removeModel();
    if (block && block->terrain && addOn->climbable)
        block->terrain->markWalkabilityChanged();
    addOn->face = nullptr;
    addOn->release(1);
    addOn = nullptr;
}

int32_t BlockFace::getAddOnType() const
{
    return addOn ? addOn->getType() : -1;
}

int32_t BlockFace::getAttachLevel() const
{
    return addOn ? addOn->attachLevel : attachLevel;
}

float BlockFace::getClimbCostFactor() const
{
    const int32_t cost = addOn ? addOn->climbCostPercent : climbCostPercent;
    // A side's default of 5 percent gives 1.05, and a top's 0 gives 1.0.
    return 1.0f + cost / 100.0f;
}

float BlockFace::getMoveCostFactor() const
{
    const int32_t cost = addOn ? addOn->moveCostPercent : moveCostPercent;
    return 1.0f + cost / 100.0f;
}

bool BlockFace::isClimbable() const
{
    // Here the add-on adds to the face's own flag instead of replacing it, so either one is
    // enough.
    return climbable || (addOn && addOn->climbable);
}

void BlockFace::setBlocked(bool value)
{
    if (blocked == value)
        return;
    // Set before the teardown, so that link already refuses this face while its links and add-on
    // are being removed.
    blocked = value;
    if (value) {
        unlinkAll();
        detachAddOn();
    }
}

void BlockFace::link(BlockFace* other, bool bothWays)
{
    if (!other || other == this || blocked || other->blocked)
        return;
    if ((block && block->passable) || (other->block && other->block->passable))
        return;
    // The parentheses zero the new slots; the searches below treat null as free.
    if (!links)
        links = new BlockFace*[kLinkSlots]();
    // An existing link ends the call here, so asking again with bothWays does not add a missing
    // return link.
    for (int32_t i = 0; i < kLinkSlots; ++i)
        if (links[i] == other)
            return;
    for (int32_t i = 0; i < kLinkSlots; ++i)
        if (!links[i]) {
            links[i] = other;
            // Passing false stops the two faces from calling each other endlessly. If the other
            // face has no free slot, the link stays one-way.
            if (bothWays)
                other->link(this, false);
            return;
        }
}

void BlockFace::unlink(BlockFace* other, bool bothWays)
{
    if (!other || !links)
        return;
    for (int32_t i = 0; i < kLinkSlots; ++i)
        if (links[i] == other) {
            // The slot is emptied without shifting the rest, so slot numbers stay stable and the
            // next link fills the first gap.
            links[i] = nullptr;
            if (bothWays)
                other->unlink(this, false);
            return;
        }
}

void BlockFace::unlinkAll()
{
    if (!links)
        return;
    for (int32_t i = 0; i < kLinkSlots; ++i)
        unlink(links[i], true);
}

BlockFace* BlockFace::getLink(int32_t slot) const
{
    if (!links || slot < 0 || slot >= kLinkSlots)
        return nullptr;
    return links[slot];
}

void BlockFace::onCharacterEnter(TerrainCharacter* character)
{
    if (addOn)
        addOn->onCharacterEnter(character);
}

void BlockFace::onCharacterExit(TerrainCharacter* character)
{
    if (addOn)
        addOn->onCharacterExit(character);
}
