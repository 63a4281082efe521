// World-space services shared by explosions, gravity zones and the effects
// where something hits the ground. Explosions and zones are game state and
// draw from the synchronised generator; dust only ever uses the free one.
#include <algorithm>
#include <cmath>
#include <vector>

#include "game/blocks/Block.h"
#include "game/blocks/BlockFace.h"
#include "game/blocks/FaceDirection.h"
#include "game/characters/TerrainCharacter.h"
#include "game/blocks/BlockHighlight.h"
#include "game/blocks/BlockStructure.h"
#include "game/effects/DirtExplosionEffect.h"
#include "game/effects/PixelExplosionEffect.h"
#include "game/effects/SharedEffects.h"
#include "game/effects/SingleParticleEffects.h"
#include "game/world/Terrain.h"
#include "velmar/engine/anim/Animation.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/drawables/Box.h"
#include "velmar/engine/math/MathHelpers.h"
#include "velmar/io/sound/SoundAPI.h"
#include "velmar/engine/math/Random.h"

namespace {

constexpr int32_t kMineralDepositType = 80;
constexpr int32_t kNaturalTerrainFlag = 1;
constexpr float kMaxPush = 3.0f;
constexpr int kGreyDust = 136;
constexpr int kDustParticleType = 4;
constexpr int kSplashParticleType = 21;

// Widens to double before subtracting, and leaves the root out because callers compare against a
// squared radius.
double squaredDistance(const Vec3& a, const Vec3& b)
{
    const double dx = static_cast<double>(a.x) - b.x;
    const double dy = static_cast<double>(a.y) - b.y;
    const double dz = static_cast<double>(a.z) - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// Natural blocks are hit only when bit 1 is set in flags, and even then type 80 and liquids are
// spared. A negative team switches the last test off, so blocks of every team can be hit.
bool sparedByExplosion(const Block* block, int32_t team, int32_t flags)
{
    if (block->placeholder || block->invulnerable)
        return true;
    if (block->getKind() == BlockKindNatural &&
        (!(flags & kNaturalTerrainFlag) || block->getTypeId() == kMineralDepositType || block->liquid))
        return true;
    return team >= 0 && team == block->getTeam();
}

// Over a liquid top face, one splash at the face centre instead of dust.
bool splashOnLiquid(SingleParticleEffects& particles, Block& block, float size)
{
    if (!block.liquid)
        return false;
    const Vec3 top = block.getFace(FaceTop)->getCenter();
    particles.emitParticle(kSplashParticleType, 255, 255, 255, randomFloat(100.0f, 160.0f) * size, top.x, top.y, top.z,
                           0.0f, 0.0f, 0.0f);
    return true;
}

} // namespace

// Works in two passes, blocks first and characters second, both limited by the same squared
// radius. The order of the passes, of the cells and of the characters is part of the result,
// because synchronised random numbers are drawn on the way and peers must draw them in the same
// sequence.
void Terrain::damageBlocksInRadius(int32_t team, int32_t flags, GameWeapon* attacker, const Vec3& center,
                                   float radius, float push, float damage)
{
    // No radius (or NaN) reaches nothing, and would divide by zero below.
    if (!(radius > 0.0f) || !std::isfinite(radius))
        return;
    const int32_t cx = worldToCell(center.x);
    const int32_t cy = worldToCell(center.y);
    const int32_t cz = worldToCell(center.z);
    // The radius in cells, rounded up: 120 units are 2.4 cells and give r = 3, so the box runs
    // from cx - 3 to cx + 2.
    const int32_t r = truncateToInt32(std::ceil(radius * inverseBlockSize));
    const double limit = static_cast<double>(radius) * radius;

    // Blocks: a half-open box of cells, each column from the top down.
    for (int32_t x = cx - r; x <= cx + r - 1; ++x)
        for (int32_t z = cz - r; z <= cz + r - 1; ++z)
            for (int32_t y = cy + r - 1; y >= cy - r; --y) {
                Block* block = getBlockAt(x, y, z);
                // The bottom row, y = 0, is never damaged here, whatever block stands in it.
                if (!block || y == 0 || sparedByExplosion(block, team, flags))
                    continue;
                if (squaredDistance(center, block->center) > limit)
                    continue;
                const double dx = static_cast<double>(block->center.x) - center.x;
                const double dz = static_cast<double>(block->center.z) - center.z;
                // Height counts for the range test above but not for the falloff, which uses the
                // horizontal distance alone. With radius 100 and damage 40, a block 50 units to
                // the side takes 20, and one straight above the centre takes the full 40. The
                // amount cannot turn negative, since the horizontal distance is within the radius.
                const double amount = damage * (1.0 - std::sqrt(dx * dx + dz * dz) / radius);
                block->takeDamage(-1, static_cast<float>(amount), 0.0f);
            }

    // Characters, in list order; a hit may end one, so walk a copy.
    const std::vector<TerrainCharacter*> hit(characters.begin(), characters.end());
    for (TerrainCharacter* character : hit) {
        if (character->invulnerable)
            continue;
        const Vec3 position = character->getPosition();
        const double squared = squaredDistance(center, position);
        if (squared > limit || (team >= 0 && character->team == team))
            continue;
        // Unlike the blocks, characters lose strength with the full 3-D distance: 1 at the centre,
        // 0 at the edge of the radius.
        const float f = static_cast<float>(1.0 - std::sqrt(squared) / radius);
        Vec3 direction{position.x - center.x, position.y - center.y, position.z - center.z};
        // A character straight above or below the centre has no horizontal direction, and the
        // normalisation further down would divide by zero. A random direction takes its place,
        // drawn from the synchronised generator because it changes game state.
        if (std::fabs(direction.x) <= 0.00001f && std::fabs(direction.z) <= 0.00001f) {
            direction.x = syncedRandomFloat(-1.0f, 1.0f);
            direction.z = syncedRandomFloat(-1.0f, 1.0f);
        }
        character->takeDamageFrom(attacker, damage * f, direction.x, direction.y, direction.z);
        // Drawn for every hit character, pushed or not: peers must draw alike.
        const float lift = syncedRandomFloat(0.75f, 1.0f);
        // Strength above 3 adds nothing. A push that is zero, negative or NaN fails the next test,
        // and so does a resistance of 1 or more; damage has been dealt by then.
        const float p = std::min(push, kMaxPush);
        if (!(p > 0.0f) || character->pushResistance >= 1.0f)
            continue;
        // With p = 2, f = 0.5 and a resistance of 0.25, s is 0.75. The sideways speed is then 0.8
        // * 0.75 * 30 = 18, and the upward one lies between 16.875 and 22.5.
        const float s = p * f * (1.0f - character->pushResistance);
        // Only x and z are normalised. The vertical part comes from lift alone, so a character
        // below the centre is thrown upward too.
        const float n = 1.0f / std::sqrt(direction.x * direction.x + direction.z * direction.z);
        character->applyVelocity(true, direction.x * n * 0.8f * s * 30.0f, lift * s * 30.0f,
                                 direction.z * n * 0.8f * s * 30.0f);
    }
}

// The zone joins the list before the characters are looked at, because getAreaEffectAt has to
// include it in its average. Cell coordinates outside 0 to 255 are moved to the nearest end of
// that range.
AreaEffect* Terrain::addAreaEffect(int32_t cellX, int32_t cellY, int32_t cellZ, float strength, float radius,
                                   float duration)
{
    AreaEffect zone;
    // The zone record keeps its cell in bytes, as the cells do.
    zone.cellX = static_cast<uint8_t>(std::clamp(cellX, 0, kMaxSize - 1));
    zone.cellY = static_cast<uint8_t>(std::clamp(cellY, 0, kMaxSize - 1));
    zone.cellZ = static_cast<uint8_t>(std::clamp(cellZ, 0, kMaxSize - 1));
    zone.strength = strength;
    zone.radius = radius;
    zone.timeLeft = duration;
    areaEffects.push_back(zone);
    // areaEffects is a std::list, so this pointer stays valid while other zones come and go, until
    // this zone itself is erased.
    AreaEffect* added = &areaEffects.back();
    // A positive strength acts against the normally negative gravity. Characters on the ground get
    // a small upward velocity wherever the averaged value is above zero; those already airborne
    // are left alone.
    if (strength > 0.0f)
        for (TerrainCharacter* character : characters) {
            if (character->isAirborne())
                continue;
            const Vec3 cell = character->getCellPosition();
            if (getAreaEffectAt(truncateToInt32(cell.x), truncateToInt32(cell.y), truncateToInt32(cell.z)).value > 0.0f)
                character->applyVelocity(true, 0.0f, 0.1f, 0.0f);
        }
    return added;
}

// Zones replace the world's gravity instead of adding to it, and overlapping ones are averaged:
// strengths 2 and -1 give 0.5 with a count of 2. A count of 0 tells the caller that the value is
// the plain gravity, which is also the answer for cells outside the world. The reduction below sea
// level applies only where no zone covers the cell: -1.5 becomes -0.375.
AreaEffectValue Terrain::getAreaEffectAt(int32_t x, int32_t y, int32_t z)
{
    if (!areaEffects.empty() && isInside(x, y, z)) {
        float sum = 0.0f;
        int32_t count = 0;
        for (const AreaEffect& zone : areaEffects) {
            // Distances are in cells. A radius of 100 units gives a limit of 100 * 2 / 50 = 4, so
            // a cell 2 away on one axis is covered, and one 2 and 1 away (4 + 1 = 5) is not.
            const float dx = static_cast<float>(x - zone.cellX);
            const float dz = static_cast<float>(z - zone.cellZ);
            // The radius in cells, squared; the height is ignored.
            if (dx * dx + dz * dz <= (zone.radius * (zone.radius / kBlockSize)) / kBlockSize) {
                sum += zone.strength;
                ++count;
            }
        }
        if (count > 0)
            return {sum / static_cast<float>(count), static_cast<float>(count)};
    }
    // Weaker under water.
    if (waterLevel >= 1 && y < waterLevel)
        return {gravity * 0.25f, 0.0f};
    return {gravity, 0.0f};
}

AreaEffectValue Terrain::getAreaEffectAtWorld(float x, float y, float z)
{
    return getAreaEffectAt(worldToCell(x), worldToCell(y), worldToCell(z));
}

void Terrain::emitDustBurstAt(const Vec3& position, float size)
{
    auto* particles = sharedSingleParticles();
    Block* block = findBlockBelowWorld(position.x, position.y, position.z);
    // The order matters: the particle system is tested before it is dereferenced, and
    // splashOnLiquid emits its splash while being tested, so liquid ends the call with that one
    // particle. Without a block below nothing is emitted.
    if (!particles || !block || splashOnLiquid(*particles, *block, size))
        return;
    for (int i = 0; i < 5; ++i)
        particles->emitParticle(kDustParticleType, kGreyDust, kGreyDust, kGreyDust, size * 50.0f, position.x,
                                position.y, position.z, randomFloat(-3.0f, 3.0f), randomFloat(-3.0f, 3.0f),
                                randomFloat(-1.0f, 1.0f));
}

// The same conditions as emitDustBurstAt, but a single particle whose random spread stays within 1
// on all three axes. The block below only decides what is emitted; the dust itself appears at the
// given position.
void Terrain::emitDustParticleAt(const Vec3& position, float size)
{
    auto* particles = sharedSingleParticles();
    Block* block = findBlockBelowWorld(position.x, position.y, position.z);
    if (!particles || !block || splashOnLiquid(*particles, *block, size))
        return;
    particles->emitParticle(kDustParticleType, kGreyDust, kGreyDust, kGreyDust, size * 50.0f, position.x, position.y,
                            position.z, randomFloat(-1.0f, 1.0f), randomFloat(-1.0f, 1.0f), randomFloat(-1.0f, 1.0f));
}

// ---- dust, ping and highlight: presentation only ----------------------------

namespace {

constexpr int32_t kPingColor = 0xCC3300;
constexpr float kLiftedLight = 0.1f;
constexpr int kPixelParticles = 20;
constexpr int kFallingParticleType = 4;

// Channels run from 0 to 255 but stay floats, so that tint and light are multiplied in before
// anything is cut to whole numbers.
struct Rgb {
    float r, g, b;
};

// The base colour before the face's tint and the light are applied. Blocks that are not natural
// and faces of material 7 share one grey, and materials not listed get the same brown as material
// 0 on a block that is not liquid.
Rgb dustColorOf(const Block& block, const BlockFace& top)
{
    if (block.getKind() != BlockKindNatural || top.material == 7)
        return {182.0f, 179.0f, 178.0f};
    switch (top.material) {
    case 0:
        return block.liquid ? Rgb{82.0f, 115.0f, 120.0f} : Rgb{73.0f, 51.0f, 38.0f};
    case 8:
        return {255.0f, 255.0f, 255.0f};
    case 5:
        return {137.0f, 125.0f, 83.0f};
    case 4:
        return {211.0f, 190.0f, 144.0f};
    default:
        return {73.0f, 51.0f, 38.0f};
    }
}

// The fraction is dropped, then the range is enforced, since a random tint can overshoot: 250 *
// 1.1 is 275 and becomes 255.
int channel(float value)
{
    return std::clamp(static_cast<int>(value), 0, 255);
}

} // namespace

// The effect sits at the centre of the top face of the first block below, not at the given
// position, and takes its colour from that face. It is already a child of the terrain and started
// when it is returned; the result is null when no block lies below.
DirtExplosionEffect* Terrain::createDustEffectAt(const Vec3& position, bool burst, bool extraParticles, float size)
{
    Block* block = findBlockBelowWorld(position.x, position.y, position.z);
    if (!block)
        return nullptr;
    const BlockFace& top = *block->getFace(FaceTop);
    const Vec3 at = top.getCenter();
    // Must agree with the grey case in dustColorOf. Other surfaces get a fixed size of 0.4 and
    // return before the pixel burst and the extra particles.
    const bool natural = block->getKind() == BlockKindNatural && top.material != 7;
    const float light =
        std::min(static_cast<float>(getLightLevelWorld(block->center.x, at.y + 15.0f, block->center.z)) + kLiftedLight,
                 1.0f);
    const Rgb base = dustColorOf(*block, top);
    // The face colour acts as a factor out of 255: a base of 73 with a face value of 128 in full
    // light gives 36.
    const int r = channel(base.r * top.colorR / 255.0f * light);
    const int g = channel(base.g * top.colorG / 255.0f * light);
    const int b = channel(base.b * top.colorB / 255.0f * light);
    auto* dust = new DirtExplosionEffect(natural ? size : 0.4f);
    dust->alpha = 0.9f;
    dust->setColor1(r, g, b, 0.0f);
    // Natural ground bursts flat under a hit, except over liquid.
    dust->groundBurst = natural && burst && !block->liquid;
    dust->setPosition(at.x, at.y, at.z);
    addChild(dust);
    dust->start(0.0f);
    if (!natural)
        return dust;
    if (auto* pixels = sharedPixelExplosion())
        pixels->burstAt(kPixelParticles, r, g, b, at.x, at.y, at.z, 15.0f * size, 3.0f, size);
    if (extraParticles)
        if (auto* particles = sharedSingleParticles()) {
            // One factor for all three channels varies the brightness by up to a tenth and keeps
            // the hue.
            const float tint = randomFloat(0.9f, 1.1f);
            particles->emitParticles(kFallingParticleType, kPixelParticles, channel(r * tint), channel(g * tint),
                                     channel(b * tint), size, at.x, at.y, at.z, size * 16.0f, 0.0f, 0.0f, 0.0f, 1.0f);
        }
    return dust;
}

Animation* Terrain::pingLocation(int32_t x, int32_t y, int32_t z, int32_t face)
{
    const CellCoords centre = getBlockCenter(x, y, z);
    Vec3 at{centre.x, centre.y, centre.z};
    // Moves the marker half a block from the cell centre to the face, so face 3 of cell x = 2
    // gives 125 + 25 = 150. Faces 0 and 1 both put it on top, and any other value, such as -1,
    // leaves it at the centre.
    switch (face) {
    case 0:
    case 1:
        at.y += 25.0f;
        break;
    case 2:
        at.x -= 25.0f;
        break;
    case 3:
        at.x += 25.0f;
        break;
    case 4:
        at.z -= 25.0f;
        break;
    case 5:
        at.z += 25.0f;
        break;
    default:
        break;
    }
    // An empty parent for beam and cube, so that one position and one fade serve both.
    auto* marker = new DisplayObject();
    marker->setPosition(at.x, at.y, at.z);
    marker->setCulling(1, false);
    addChild(marker);
    playSound("ping.wav");
    auto* beam = new Box("", 0, false, 6.0f, 2000.0f, 6.0f);
    beam->setRegistration(0.0f, -1000.0f, 0.0f);
    beam->setUnlit(true);
    beam->setIgnoreFog(true, false);
    beam->setColor(kPingColor);
    // The beam starts without height; the tween below stretches it to full length.
    beam->setScale(1.0f, 0.0f, 1.0f);
    marker->addChild(beam);
    tweenScaleY(beam, 5, &beam->scaleY, true, 0.6f, 1.0f, 0.0f);
    auto* cube = new Box("", 0, false, 12.0f, 12.0f, 12.0f);
    cube->setColor(kPingColor);
    marker->addChild(cube);
    Animation* fade = tweenAlpha(marker, 0, &marker->alpha, false, 1.0f, 0.0f, 8.0f);
    // Nothing else here removes the marker, so its release hangs on the end of this fade, which
    // starts after a delay of 8.
    fade->releaseTargetOnFinish = true;
    return fade;
}

// The position is clamped into the world first, so a ping outside shows up in the nearest edge
// cell.
Animation* Terrain::pingWorldLocation(const Vec3& position)
{
    const CellCoords cell = worldToBlockCoords(position);
    return pingLocation(truncateToInt32(cell.x), truncateToInt32(cell.y), truncateToInt32(cell.z), -1);
}

namespace {

// The box is created on first use and then reused by every highlight call, so settings of an
// earlier call persist until they are overwritten. The terrain's destructor releases it.
BlockHighlight* highlightOf(Terrain& terrain)
{
    if (!terrain.highlight) {
        terrain.highlight = new BlockHighlight(&terrain);
        terrain.addChild(terrain.highlight);
    }
    return terrain.highlight;
}

// Shown at 0.75; with a delay, faded out again and then reset.
void fadeHighlightIn(BlockHighlight* box, float fadeAfter)
{
    tweenAlpha(box, 0, &box->alpha, true, 0.1f, 0.75f, 0.0f);
    // With zero or a negative delay the highlight stays until another call replaces or clears it.
    // With 2, the fade out begins after 2 and lasts 0.3.
    if (fadeAfter > 0.0f) {
        Animation* fade = tweenAlpha(box, 0, &box->alpha, false, 0.3f, 0.0f, fadeAfter);
        fade->addEventListener(Animation::kFinished, FunctorWrapper(box, &BlockHighlight::onFadedOut));
    }
}

} // namespace

// Replaces whatever was highlighted before, as there is one box per terrain; a null block just
// clears it.
void Terrain::highlightBlock(Block* block, int32_t face, int32_t type, bool inset, bool hideOthers, float fadeAfter)
{
    if (!block) {
        clearHighlight();
        return;
    }
    BlockHighlight* box = highlightOf(*this);
    // A delayed fade out left from the previous highlight would otherwise run on and hide the new
    // one.
    AnimationManager::getDefault().stopAnimationsOf(box, true);
    highlightedBlockId = block->objectId;
    highlightedCell = {static_cast<float>(block->cellX), static_cast<float>(block->cellY),
                       static_cast<float>(block->cellZ)};
    box->setPosition(block->corner.x, block->corner.y, block->corner.z);
    box->drawnOnTop = true;
    // Both branches are needed because the shared box may still be inset from the last call.
    inset ? box->setInset() : box->clearInset();
    box->showCell(face, type, hideOthers);
    fadeHighlightIn(box, fadeAfter);
}

void Terrain::highlightStructure(BlockStructure* structure, int32_t face, int32_t type, bool inset, float fadeAfter)
{
    // The block in the structure's own cell stands for the whole structure and lends its id. A
    // null structure, an empty cell or one outside the world all end in clearing.
    Block* block = structure ? getBlockAt(truncateToInt32(structure->cellX), truncateToInt32(structure->cellY),
                                          truncateToInt32(structure->cellZ))
                             : nullptr;
    if (!block) {
        clearHighlight();
        return;
    }
    BlockHighlight* box = highlightOf(*this);
    AnimationManager::getDefault().stopAnimationsOf(box, true);
    highlightedBlockId = block->objectId;
    highlightedCell = {structure->cellX, structure->cellY, structure->cellZ};
    box->setPosition(structure->cellX * kBlockSize, structure->cellY * kBlockSize, structure->cellZ * kBlockSize);
    box->drawnOnTop = true;
    inset ? box->setInset() : box->clearInset();
    box->showStructure(structure, face, type, true);
    fadeHighlightIn(box, fadeAfter);
}

void Terrain::highlightCell(int32_t face, int32_t type, bool inset, float width, float height, float depth,
                            float cellX, float cellY, float cellZ, float fadeAfter)
{
    BlockHighlight* box = highlightOf(*this);
    AnimationManager::getDefault().stopAnimationsOf(box, true);
    // No block is involved, so the id is -1 and only the box's alpha shows that something is
    // highlighted. The cell is not looked up and may therefore be empty or outside the world.
    highlightedBlockId = -1;
    highlightedCell = {cellX, cellY, cellZ};
    box->setPosition(cellX * kBlockSize, cellY * kBlockSize, cellZ * kBlockSize);
    box->drawnOnTop = false;
    inset ? box->setInset() : box->clearInset();
    box->showBox(face, type, true, width, height, depth);
    fadeHighlightIn(box, fadeAfter);
}

void Terrain::clearHighlight()
{
    // Both conditions are required for an early return: a block highlight that has faded to 0 may
    // still have its id set, and a cell highlight is visible without any id.
    if (!highlight || (highlight->alpha == 0.0f && highlightedBlockId < 0))
        return;
    // Stopped before alpha is written, since a running tween would set it again.
    AnimationManager::getDefault().stopAnimationsOf(highlight, true);
    highlight->alpha = 0.0f;
    highlightedBlockId = -1;
    highlightedCell = {-1.0f, -1.0f, -1.0f};
    highlight->hidePanels(-1);
}

// The box object itself is kept for the next highlight.
void Terrain::resetHighlight()
{
    clearHighlight();
}
