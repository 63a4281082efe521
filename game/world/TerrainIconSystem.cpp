/*
 * Keeps small icon particles at their blocks and fades them in and out. An icon gets its block,
 * look and starting place when it is shown, and the regular particle update then copies the
 * block's position to it. Hiding cuts the link to the block and turns the fade around, and the
 * update marks the icon dead once it is invisible. The terrain's block-removed event takes the
 * same route, so no icon keeps a pointer to a block that has left. The casts to BlockIcon rely on
 * this system allocating its own records.
 */
#include "game/world/TerrainIconSystem.h"

#include "game/blocks/Block.h"
#include "game/world/Terrain.h"
#include "velmar/engine/core/DataEvent.h"

namespace {

constexpr float kHalfBlock = 25.0f;

// The icon's height over the block's top face.
float liftedY(const Block& block, float lift)
{
    // The centre lies 25 above the block's bottom whatever its height. A block 50 high with a lift
    // of 5 gives centre + 30, which is 5 above its top.
    return block.center.y + lift + (static_cast<float>(block.height) - kHalfBlock);
}

// The deposit marker lies flat 1 unit above the block's top.
float depositMarkerY(const Block& block)
{
    return block.corner.y + static_cast<float>(block.height) + 1.0f;
}

} // namespace

TerrainIconSystem::TerrainIconSystem(Terrain* followed)
{
    className = "TerrainIconSystem";
    setTexture("ui_game_icons.pvr", 64.0f, 64.0f);
    setFrameLayout(16, 4, 4);
    attachToTerrain(followed);
}

TerrainIconSystem::~TerrainIconSystem()
{
    // Takes the listener off the terrain, which would otherwise call into a destroyed object.
    attachToTerrain(nullptr);
    // Freed here, while the records are still known to be icons.
    removeAllParticles();
}

Particle* TerrainIconSystem::newParticleRecord()
{
    return new BlockIcon();
}

void TerrainIconSystem::deleteParticleRecord(Particle* particle)
{
    // The cast deletes the record as the type that newParticleRecord allocated.
    delete static_cast<BlockIcon*>(particle);
}

Particle* TerrainIconSystem::createParticle()
{
    return createIcon(nullptr);
}

BlockIcon* TerrainIconSystem::createIcon(Block* block)
{
    // The base version is named explicitly: a plain call would reach the override above, which
    // calls createIcon again without end.
    auto* icon = static_cast<BlockIcon*>(ParticleSystem::createParticle());
    icon->block = block;
    icon->blockId = block ? block->objectId : -1;
    return icon;
}

void TerrainIconSystem::attachToTerrain(Terrain* newTerrain)
{
    // One wrapper serves both calls, so the removal names the same object and method that were
    // registered.
    const FunctorWrapper listener(this, &TerrainIconSystem::onBlockRemoved);
    if (terrain) {
        terrain->removeEventListener(Terrain::kBlockRemovedEvent, listener);
        for (Particle* p = getFirstParticle(); p; p = p->next) {
            // These icons belong to blocks of the old terrain, so they die at once without a fade
            // and drop their pointers.
            p->dead = 1;
            auto* icon = static_cast<BlockIcon*>(p);
            icon->block = nullptr;
            icon->blockId = -1;
        }
    }
    terrain = newTerrain;
    if (terrain)
        terrain->addEventListener(Terrain::kBlockRemovedEvent, listener);
}

void TerrainIconSystem::onBlockRemoved(Event* event)
{
    if (!event || !event->isDataEvent())
        return;
    const auto& values = static_cast<DataEvent*>(event)->intValues;
    const auto found = values.find("blockId");
    // Kind -1 matches icons of any kind, since the block is gone for all of them.
    if (found != values.end())
        hideIconsOf(found->second, -1);
}

BlockIcon* TerrainIconSystem::showIcon(Block* block, int32_t kind)
{
    if (!block || block->dead || block->isMarkedForDeletion())
        return nullptr;
    BlockIcon* icon = createIcon(block);
    icon->type = static_cast<int16_t>(kind);
    icon->width = icon->height = 30.0f;
    icon->x = block->center.x;
    icon->y = liftedY(*block, iconLift);
    icon->z = block->center.z;
    icon->rotationX = -90.0f;
    icon->faceIndex = 0;
    icon->alpha = 0.0f;
    // Alpha starts at 0 and this positive rate fades the icon in.
    icon->velocity[2] = 0.1f;
    if (block->getTypeId() == kMineShaftType)
        icon->pivotZ = -12.0f;
    // Kinds 0 and 1 differ only in their frame. Kind 2 is smaller and not tilted; kind 3 is a
    // black mark with a constant alpha of 0.2. Another kind keeps the general settings.
    switch (kind) {
    case 0:
        icon->frame = 0;
        break;
    case 1:
        icon->frame = 1;
        break;
    case 2:
        icon->frame = 4;
        icon->width = icon->height = 10.0f;
        icon->rotationX = 0.0f;
        icon->velocity[7] = 1.0f;
        break;
    case 3:
        icon->frame = 4;
        icon->red = icon->green = icon->blue = 0;
        icon->alpha = 0.2f;
        icon->velocity[2] = 0.0f;
        icon->y = depositMarkerY(*block);
        break;
    default:
        break;
    }
    return icon;
}

void TerrainIconSystem::hideIcon(Block* block, int32_t kind)
{
    if (block)
        hideIconsOf(block->objectId, kind);
}

void TerrainIconSystem::hideIconsOf(int32_t blockId, int32_t kind)
{
    for (Particle* p = getFirstParticle(); p; p = p->next) {
        auto* icon = static_cast<BlockIcon*>(p);
        if (icon->blockId != blockId || (kind >= 0 && icon->type != kind))
            continue;
        // A negative rate starts the fade out. With the link cleared the icon stops following, and
        // a later hide for this block no longer finds it.
        icon->velocity[2] = -0.15f;
        icon->blockId = -1;
        icon->block = nullptr;
    }
}

void TerrainIconSystem::updateParticle(Particle* particle, int32_t index)
{
    // The base step runs first, so the block's position wins over any movement it made.
    ParticleSystem::updateParticle(particle, index);
    auto* icon = static_cast<BlockIcon*>(particle);
    if (icon->dead || !terrain)
        return;
    if (const Block* block = icon->block) {
        icon->x = block->center.x;
        icon->y = block->center.y;
        icon->z = block->center.z;
        switch (icon->faceIndex) {
        case 0:
            icon->y = icon->type == 3 ? depositMarkerY(*block) : liftedY(*block, iconLift);
            break;
        case 1:
            icon->y -= kHalfBlock - iconLift;
            break;
        case 2:
            icon->x -= kHalfBlock - iconLift;
            break;
        case 3:
            icon->x += kHalfBlock + iconLift;
            break;
        case 4:
            icon->z -= kHalfBlock - iconLift;
            break;
        case 5:
            icon->z += kHalfBlock + iconLift;
            break;
        default:
            break;
        }
    }
    // The sign of the rate spares a new icon, which also has alpha 0 but is fading in.
    if (icon->alpha <= 0.0f && icon->velocity[2] < 0.0f)
        icon->dead = 1;
}
