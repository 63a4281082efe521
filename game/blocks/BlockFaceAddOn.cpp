/*
 * Makes the things a block face can carry, gives them their cost, climbing and damage values, and
 * keeps their model in the terrain. createFaceAddOn picks the class by type, stamps team and owner
 * and then calls init, while onAttached and onDetached keep the built counts level. Every change
 * of model passes through setModelName, which drops the old one before it judges the new name.
 * Without a face, block or terrain an add-on still works, but has no model and no object id of its
 * own.
 */
#include "game/blocks/BlockFaceAddOn.h"

#include "game/blocks/Block.h"
#include "game/blocks/BlockFace.h"
#include "game/blocks/LightAddOn.h"
#include "game/blocks/TrapAddOn.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/world/GameStateRecord.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainModel.h"
#include "velmar/engine/math/Random.h"

namespace {

const char* modelNameFor(int32_t type)
{
    switch (type) {
    case BlockFaceAddOn::kArmour: return "wall_armor.vqb2";
    case BlockFaceAddOn::kLadder: return "ladder.vqb2";
    default: return "";
    }
}

// The stem, the drawn number and the extension are joined: "impact_metal" with a drawn 3 gives
// "impact_metal3.wav".
std::string numberedSound(const char* stem, int32_t count)
{
    return stem + std::to_string(randomInt(1, count)) + ".wav";
}

} // namespace

// Top and bottom turn about x, the sides about y, and the offset is one unit along the face's
// outward direction. An unknown direction gets neither turn nor offset.
AddOnPlacement addOnPlacement(int32_t direction)
{
    switch (direction) {
    case FaceTop: return {-90.0f, 0.0f, 0.0f, 1.0f, 0.0f};
    case FaceBottom: return {90.0f, 0.0f, 0.0f, -1.0f, 0.0f};
    case FaceMinusX: return {0.0f, 90.0f, -1.0f, 0.0f, 0.0f};
    case FacePlusX: return {0.0f, -90.0f, 1.0f, 0.0f, 0.0f};
    case FaceMinusZ: return {0.0f, 180.0f, 0.0f, 0.0f, -1.0f};
    case FacePlusZ: return {0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    default: return {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    }
}

// An object id is taken only when the block stands in a terrain, so detached add-ons use up no
// numbers and carry -1.
BlockFaceAddOn::BlockFaceAddOn(BlockFace* carrier, int32_t type)
    : face(carrier),
      objectId(carrier && carrier->block && carrier->block->terrain ? nextObjectId() : -1),
      climbCostPercent(carrier ? carrier->climbCostPercent : 0),
      moveCostPercent(carrier ? carrier->moveCostPercent : 0),
      climbable(carrier && carrier->climbable)
{
    className = "BlockFaceAddOn";
    typeWord.typeId = static_cast<uint8_t>(type);
    // These values overwrite what the initialisers copied from the face; the other types keep the
    // face's costs and climbing.
    if (type == kArmour) {
        sidesOnly = true;
        damageFactor = 0.5f;
        damageAddend = -1.0f;
    } else if (type == kLadder) {
        sidesOnly = true;
        climbCostPercent = 0;
        moveCostPercent = 100;
        climbable = true;
    }
    // Called from a constructor, this runs the version of this class, even while a TrapAddOn or
    // LightAddOn is being built.
    if (face && face->block)
        setModelName(modelNameFor(type));
}

BlockFaceAddOn::~BlockFaceAddOn()
{
    removeModel();
}

bool BlockFaceAddOn::inTerrain() const
{
    return face && face->block && face->block->terrain;
}

void BlockFaceAddOn::init() {}

// Each call needs one matching onDetached, and the type id must not change in between, or the
// built counts drift.
void BlockFaceAddOn::onAttached()
{
    incrementBuiltCount(typeWord.typeId);
}

void BlockFaceAddOn::onDetached(bool)
{
    decrementBuiltCount(typeWord.typeId);
}

void BlockFaceAddOn::setModelName(const std::string& name)
{
    if (model) {
        // Taken off its parent by the release itself.
        model->release(1);
        model = nullptr;
    }
    // inTerrain vouches for the whole chain of face, block and terrain that the lines below follow
    // without a test.
    if (name.empty() || !inTerrain())
        return;
    Terrain* terrain = face->block->terrain;
    model = new TerrainModel(terrain, name);
    const AddOnPlacement placement = addOnPlacement(face->direction);
    model->setRotationVector({placement.rotationX, placement.rotationY, 0.0f});
    const Vec3 centre = face->getCenter();
    // A +z face centred at (25, 25, 50) puts the model at (25, 25, 51).
    model->setPosition(centre.x + placement.offsetX, centre.y + placement.offsetY, centre.z + placement.offsetZ);
    terrain->addChild(model);
}

void BlockFaceAddOn::removeModel()
{
    setModelName("");
}

bool BlockFaceAddOn::canAttachTo(const BlockFace* target) const
{
    // The face's own level: while this add-on is being attached it already
    // stands in the face and would answer for it.
    if (!target || target->attachLevel < 2)
        return false;
    // Directions run top, bottom, then the four sides, so this one comparison shuts out top and
    // bottom.
    return !sidesOnly || target->direction >= FaceMinusX;
}

// The model is a child of the terrain, not of the block, so it has to be moved along by hand.
void BlockFaceAddOn::translate(float dx, float dy, float dz)
{
    if (model)
        model->translate(dx, dy, dz);
}

void BlockFaceAddOn::onCharacterEnter(TerrainCharacter*) {}

void BlockFaceAddOn::onCharacterExit(TerrainCharacter*) {}

BlockFaceAddOn* createFaceAddOn(BlockFace* face, int32_t type, int32_t team, int32_t owner)
{
    BlockFaceAddOn* addOn = nullptr;
    switch (type) {
    case BlockFaceAddOn::kArmour:
    case BlockFaceAddOn::kLadder: addOn = new BlockFaceAddOn(face, type); break;
    case BlockFaceAddOn::kLandMine:
    case BlockFaceAddOn::kDepthCharge: addOn = new TrapAddOn(face, type); break;
    case BlockFaceAddOn::kLight: addOn = new LightAddOn(face); break;
    default: return nullptr;
    }
    // The casts keep the low eight bits, so an owner of -1 becomes 255.
    addOn->typeWord.team = static_cast<uint8_t>(team);
    addOn->typeWord.owner = static_cast<uint8_t>(owner);
    // Construction is finished here, so a derived class's init is reached. The built count is not
    // touched until onAttached.
    addOn->init();
    return addOn;
}

std::string getAddOnImpactSound(const BlockFaceAddOn* addOn)
{
    if (!addOn)
        return numberedSound("impact_default", 3);
    if (addOn->getType() == BlockFaceAddOn::kArmour || addOn->getType() == BlockFaceAddOn::kLadder)
        return numberedSound("impact_metal", 4);
    // Traps and lights sound like the face that carries them.
    if (addOn->face)
        return addOn->face->getImpactSound();
    return numberedSound("impact_default", 3);
}
