#include "game/world/TerrainModel.h"

#include "game/items/BuildableObject.h"
#include "game/world/Terrain.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/drawables/Box.h"

TerrainModel::TerrainModel() : Model()
{
    className = "TerrainModel";
    listenForUpdates();
}

TerrainModel::TerrainModel(Terrain* world, const std::string& modelName) : Model(modelName), terrain(world)
{
    className = "TerrainModel";
    listenForUpdates();
}

TerrainModel::~TerrainModel()
{
    removeGlobalEventListener(kUpdatedEvent, FunctorWrapper(this, &TerrainModel::refreshLightLevel));
}

void TerrainModel::listenForUpdates()
{
    addGlobalEventListener(kUpdatedEvent, FunctorWrapper(this, &TerrainModel::refreshLightLevel));
}

void TerrainModel::updateLightLevel()
{
    DisplayObject* parent = getParent();
    if (!parent || !terrain)
        return;
    if (parent == terrain) {
        const Vec3 at = getPosition();
        setLightLevel(terrain->getLightLevelWorld(at.x, at.y, at.z));
        return;
    }
    // Any parent but the terrain or another terrain model has no level to
    // give: the model keeps its own.
    if (auto* holder = dynamic_cast<TerrainModel*>(parent))
        setLightLevel(holder->getLightLevel());
}

int32_t TerrainModel::levelLightFor(int32_t level)
{
    if (level <= 0)
        return 1;
    return level > kLevelLights ? kLevelLights : level;
}

uint32_t TerrainModel::exclusionMaskFor(int32_t level)
{
    return ~(1u << levelLightFor(level));
}

void TerrainModel::setLightLevel(int32_t level)
{
    lightLevel = static_cast<uint8_t>(level);
    lightExclusionMask = exclusionMaskFor(level);
}

uint8_t TerrainModel::getLightLevel() const
{
    return lightLevel;
}

void TerrainModel::updateTurn() {}

void TerrainModel::refreshLightLevel(Event*)
{
    updateLightLevel();
}

// ---- TerrainBlockModel ------------------------------------------------------

namespace {

constexpr float kBoxSize = 50.0f;
constexpr int32_t kPlantFaceTexture = 23;

// Where the first model of a face add-on sits, off the face it covers.
bool addOnOffset(int32_t id, Vec3& offset)
{
    switch (id) {
    case 150: // block armour
    case 153: // ladder
        offset = {0.0f, 4.0f, 4.0f};
        return true;
    case 151: // land mine
    case 152: // depth charge
        offset = {3.0f, 4.0f, 3.0f};
        return true;
    default:
        return false;
    }
}

// The second model of a turret (its gun) or a spotlight (its lamp).
Vec3 upperPartOffset(int32_t id)
{
    if (id == 65) // freeze gun
        return {0.0f, 36.0f, 0.0f};
    if (id == 67) // nuke
        return {3.0f, 10.0f, 0.0f};
    return {0.0f, 24.0f, 0.0f};
}

// Only turrets and the two spotlights stack a second model on the first.
bool hasUpperPart(const BuildableObject& object)
{
    return object.category == 0 &&
           (object.catalogueId == 76 || object.catalogueId == 77 || object.buildGroup == 3);
}

} // namespace

TerrainBlockModel::TerrainBlockModel(Terrain* world, const BuildableObject& object) : TerrainModel(world, "")
{
    className = "TerrainBlockModel";
    if (!object.iconName.empty() && object.tintedIcon)
        buildBox(object);
    else
        buildModels(object);
}

TerrainBlockModel::~TerrainBlockModel() = default;

std::string TerrainBlockModel::boxTextureFor(const BuildableObject& object)
{
    return object.plantFlag == 1 ? "block_face" + std::to_string(kPlantFaceTexture) : object.iconName;
}

void TerrainBlockModel::buildBox(const BuildableObject& object)
{
    iconBox = new Box(boxTextureFor(object), 1, false, kBoxSize, kBoxSize, kBoxSize);
    // Registered at the middle of its bottom face: it stands on the model's origin.
    iconBox->setRegistration(kBoxSize / 2.0f, 0.0f, kBoxSize / 2.0f);
    iconBox->setColor(object.iconTint);
    addChild(iconBox);
}

void TerrainBlockModel::buildModels(const BuildableObject& object)
{
    for (const std::string& name : object.modelNames) {
        // Sound files share the list (the depth charge names one).
        if (name.find(".vqb2") == std::string::npos)
            continue;
        const int32_t count = getNumChildren();
        auto* part = new TerrainModel(terrain, name);
        part->setRegistration(0.0f, 0.0f, 0.0f);
        addChild(part);
        if (count == 0) {
            Vec3 offset;
            if (addOnOffset(object.catalogueId, offset))
                part->setPosition(offset.x, offset.y, offset.z);
            if (hasUpperPart(object))
                continue;
            return;
        }
        const Vec3 offset = upperPartOffset(object.catalogueId);
        part->setPosition(offset.x, offset.y, offset.z);
        return;
    }
}

void TerrainBlockModel::setLightLevel(int32_t level)
{
    TerrainModel::setLightLevel(level);
    // A plain box would otherwise keep its default categories.
    if (iconBox)
        iconBox->lightExclusionMask = lightExclusionMask;
}
