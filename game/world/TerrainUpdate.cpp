// One lockstep turn of the block world. Every device runs exactly these
// stages in exactly this order, and each stage is traced with the draw count
// and the running checksum so that two peers can be compared line by line.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "game/blocks/Block.h"
#include "game/blocks/BlockFace.h"
#include "game/blocks/BlockStructure.h"
#include "game/blocks/FaceDirection.h"
#include "game/blocks/LookoutBlock.h"
#include "game/characters/TerrainCharacter.h"
#include "game/effects/ImpactEffects.h"
#include "game/effects/SharedEffects.h"
#include "game/effects/SingleParticleEffects.h"
#include "game/items/TerrainItem.h"
#include "game/world/SyncLog.h"
#include "game/world/Terrain.h"
#include "game/world/TurnEngine.h"
#include "velmar/engine/core/Event.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/math/MathHelpers.h"
#include "velmar/engine/math/Random.h"

namespace {

constexpr int kSplashParticle = 21;
constexpr float kBlockEdge = 50.0f;

void traceStage(const char* stage)
{
    // Logs the state on entry to a stage, so the first line that differs between two peers points
    // at the stage before it.
    writeSyncLog("%s - srands = %d, cs = %d", stage, srands, getSyncChecksum());
}

bool inSameRigidStructure(const Block* a, const Block* b)
{
    // Blocks without a structure never match, not even each other, because the null check comes
    // first.
    return a->structure && a->structure == b->structure && a->structure->rigid;
}

void shareSpeedWithStructure(Block* block)
{
    // Members of a rigid structure must keep one common speed, or they would drift apart as each
    // is moved by its own.
    if (block->structure && block->structure->rigid)
        for (Block* member : block->structure->blocks)
            member->fallSpeed = block->fallSpeed;
}

// A falling block has left the list: it landed or was removed.
bool leftFallingList(const Block* block)
{
    return !block->falling || block->markedForDeletion;
}

int32_t cellOf(float value)
{
    return truncateToInt32(value);
}

// Two objects trade blows: each takes the other's hit points as damage.
void exchangeHits(Block* falling, Block* struck)
{
    // A maxHp of zero or less marks a block that cannot be worn down, so the other one is
    // destroyed. The struck block is tested first: if neither can be worn down, the falling one
    // goes.
    if (struck->maxHp <= 0.0f) {
        falling->destroy();
    } else if (falling->maxHp <= 0.0f) {
        struck->destroy();
    } else {
        // Saved before any damage is dealt, so the second blow uses the strength from before the
        // first. With 30 falling on 50, the falling block takes 50 and the struck one 30.
        const float fallingHp = falling->hp;
        falling->takeDamage(-1, struck->hp, 0.0f);
        struck->takeDamage(-1, fallingHp, 0.0f);
    }
}

// Looks only: the free generator decides, and nothing of the game reads it.
void splash(const Block* falling, float surfaceY)
{
    if (!randomChance(0.5f))
        return;
    const float size = randomFloat(60.0f, 100.0f);
    if (SingleParticleEffects* particles = sharedSingleParticles())
        particles->emitParticle(kSplashParticle, -1, -1, -1, size, falling->center.x, surfaceY + 1.0f,
                                falling->center.z, 0.0f, 0.0f, 0.0f);
}

bool overlapsColumn(const Block* block, float x, float z, float r)
{
    // Compares the block's 50 by 50 footprint with a square of half-width r around the point.
    // Touching edges do not count: for a corner at 100 and r of 10, x must lie strictly between 90
    // and 160.
    return block->corner.x < x + r && block->corner.x + kBlockEdge > x - r && block->corner.z < z + r &&
           block->corner.z + kBlockEdge > z - r;
}

template <class T>
bool contains(const std::list<T*>& list, const T* value)
{
    // Compares addresses only, so it can be asked about an object that has already left the list.
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

// The order carries data forward: the turn factors are set before anything moves, falling blocks
// settle before characters act, and the support and liquid queues are worked off after the stages
// that may have filled them.
void Terrain::updateTurn()
{
    traceStage("tupdate1");

    const float dt = frameSeconds;
    for (auto it = areaEffects.begin(); it != areaEffects.end();) {
        it->timeLeft -= dt;
        // Expired effects are dropped before particles are made, so none appear for an effect that
        // ends this turn.
        if (it->timeLeft < 0.0f)
            it = areaEffects.erase(it);
        else
            ++it;
    }
    for (const AreaEffect& marker : areaEffects) {
        const CellCoords c = getBlockCenter(marker.cellX, marker.cellY, marker.cellZ);
        createTerrainParticles(9, marker.strength > 0.0f ? 1 : -1, c.x, c.y, c.z, marker.radius);
    }

    const float k = frameScale;
    // Lies halfway between the friction and 1, so it slows things less: a friction of 0.8 gives
    // 0.9.
    const float zipBase = friction + (1.0f - friction) * 0.5f;
    turnFactors.k = k;
    turnFactors.dt = dt;
    // Raising to the power k makes the loss compound with the frame scale. For a friction of 0.8
    // and k of 2, air is 0.64 and water, from 0.72, is about 0.52.
    turnFactors.air = powf(friction, k);
    turnFactors.water = powf(0.9f * friction, k);
    turnFactors.zip = powf(zipBase, k);
    turnFactors.zipWater = powf(0.9f * zipBase, k);
    // A water level of 3 gives 140, ten units under the surface at 150. Without water the value is
    // so low that no ordinary height falls below it.
    turnFactors.waterThreshold = waterLevel > 0 ? static_cast<float>(waterLevel) * kBlockEdge - 10.0f : -999999.0f;

    // A block may remove itself or others while it acts: the walk keeps to
    // those still on the active list.
    const std::vector<Block*> acting(activeBlocks.begin(), activeBlocks.end());
    // The flags are read from the copied pointers, so a block removed during this walk must stay
    // allocated until the walk ends.
    for (Block* block : acting)
        if (block->active && !block->falling && !block->markedForDeletion && block->terrain == this)
            block->updateTurn();
    updateLookouts(this);

    traceStage("tupdate2");

    // Every falling block is moved before any collision is checked, so updateFallingBlocks
    // compares heights from the same moment. With gravity -2, k of 1 and drag 0.9, a block at rest
    // gets a speed of -1.8.
    for (Block* block : fallingBlocks) {
        const float drag = block->corner.y < turnFactors.waterThreshold ? turnFactors.water : turnFactors.air;
        block->fallSpeed = (block->fallSpeed + gravity * k) * drag;
        block->translate(0.0f, block->fallSpeed * k, 0.0f);
    }
    updateFallingBlocks();

    traceStage("tupdate3");

    updateCharacters();

    traceStage("tupdate4");

    // An item's turn may take others off the list, so the copy is walked and membership is checked
    // before an item is touched.
    const std::vector<TerrainItem*> lying(items.begin(), items.end());
    for (TerrainItem* item : lying)
        if (contains(items, item))
            item->updateTurn();

    traceStage("tupdate5");

    // The size is read again on each pass, so cells queued by the support checks are handled in
    // this same turn. Each cell is copied because a growing queue may move its storage.
    for (size_t i = 0; i < supportQueue.size(); ++i) {
        const CellCoords cell = supportQueue[i];
        const int32_t x = cellOf(cell.x);
        const int32_t y = cellOf(cell.y);
        const int32_t z = cellOf(cell.z);
        checkSupportAround(x, y, z);
        Block* below = getBlockAt(x, y - 1, z);
        // A full liquid block directly under the queued cell is lowered from 50 to 35.
        if (below && below->liquid && below->height == 50)
            below->setHeight(static_cast<uint8_t>(50.0f * 0.7f));
    }
    supportQueue.clear();

    // The count is fixed before the loop, and only that many entries are erased from the front.
    // Cells appended while liquid flows therefore wait for a later turn, which bounds the work
    // done in one.
    const size_t flows = std::min<size_t>(liquidFlowQueue.size(), kLiquidStepsPerTurn);
    for (size_t i = 0; i < flows; ++i) {
        const CellCoords cell = liquidFlowQueue[i];
        flowLiquidAt(cellOf(cell.x), cellOf(cell.y), cellOf(cell.z));
    }
    liquidFlowQueue.erase(liquidFlowQueue.begin(), liquidFlowQueue.begin() + static_cast<std::ptrdiff_t>(flows));

    // Draining is limited in the same way but has its own allowance, so a long flow queue does not
    // hold it up.
    const size_t drains = std::min<size_t>(liquidDrainQueue.size(), kLiquidStepsPerTurn);
    for (size_t i = 0; i < drains; ++i) {
        const LiquidDrain entry = liquidDrainQueue[i];
        drainLiquidAround(cellOf(entry.x), cellOf(entry.y), cellOf(entry.z), cellOf(entry.type));
    }
    liquidDrainQueue.erase(liquidDrainQueue.begin(), liquidDrainQueue.begin() + static_cast<std::ptrdiff_t>(drains));

    traceStage("tupdate6");

    updateLights();

    traceStage("tupdate7");

    // The id is compared as well as the cell, because another block may have taken the highlighted
    // one's place during this turn.
    if (highlightedBlockId >= 0) {
        const Block* shown =
            getBlockAt(cellOf(highlightedCell.x), cellOf(highlightedCell.y), cellOf(highlightedCell.z));
        if (!shown || shown->objectId != highlightedBlockId)
            clearHighlight();
    }
    if (walkabilityChanged) {
        // Cleared before the event goes out, so a change made by a listener is kept and reported
        // next turn.
        walkabilityChanged = false;
        dispatchEvent(kWalkabilityChangedEvent, nullptr);
    }

    traceStage("tupdate8");
}

// Checks each falling block against the world's edge, the ground, the block it has entered, its
// column and whatever stands below. A landing or removal can take several blocks off the list and
// leave the iterator invalid, so the walk then starts again from the front. Each restart relies on
// the list having become shorter; otherwise the loop would not end.
void Terrain::updateFallingBlocks()
{
    auto it = fallingBlocks.begin();
    while (it != fallingBlocks.end()) {
        Block* f = *it;
        const int32_t x = f->cellX;
        const int32_t y = f->cellY;
        const int32_t z = f->cellZ;
        const float fy = f->corner.y;
        const float v = f->fallSpeed;

        // Height is passed as 0 so that only the column is tested; a block above or below the
        // world is not removed here.
        if (!isInside(x, 0, z)) {
            removeBlock(f);
            it = fallingBlocks.begin();
            continue;
        }
        if (fy < 0.0f) {
            // With k at 1, fy - v is the height before this turn's move. At -4 with a speed of -10
            // the block was at 6, so it has just crossed the ground and lands in cell 0. Had it
            // started below 0, it would be removed instead.
            if (fy - v >= 0.0f) {
                if (landFallingBlock(f, x, 0, z)) {
                    it = fallingBlocks.begin();
                    continue;
                }
            } else if (y < 0) {
                removeBlock(f);
                it = fallingBlocks.begin();
                continue;
            }
            ++it;
            continue;
        }

        if (v < 0.0f) {
            Block* l = getBlockAt(x, y, z);
            // When the two faces hold each other, the block comes to rest in the cell above the
            // one its lower edge has entered.
            if (l && facesHold(l, FaceTop, f, FaceBottom)) {
                if (landFallingBlock(f, x, y + 1, z)) {
                    it = fallingBlocks.begin();
                    continue;
                }
            } else if (l) {
                // A placeholder keeps no cell of its own: the surface is this cell's.
                const float surfaceY = static_cast<float>(y) * kBlockEdge + l->height;
                // Falling liquid only splashes on liquid and never trades blows. A solid block
                // splashes too, unless its waterPlacement is 2, in which case it strikes the
                // liquid like any other block.
                if (f->liquid) {
                    if (l->liquid)
                        splash(f, surfaceY);
                } else if (l->liquid && f->waterPlacement != 2) {
                    splash(f, surfaceY);
                } else {
                    exchangeHits(f, l);
                }
            }
        }
        // The exchange of hits may have destroyed this block, so it is checked before being used
        // further.
        if (leftFallingList(f)) {
            it = fallingBlocks.begin();
            continue;
        }

        // Blocks of one column fall together at the faster speed.
        for (Block* g : fallingBlocks) {
            // Downward speeds are negative, so the greater value is the slower block: -3 near -8
            // becomes -8. Only blocks of the same column at most 50 units apart are matched.
            if (g == f || !(f->fallSpeed > g->fallSpeed) || inSameRigidStructure(f, g))
                continue;
            if (g->cellX != f->cellX || g->cellZ != f->cellZ || std::fabs(fy - g->corner.y) > kBlockEdge)
                continue;
            f->fallSpeed = g->fallSpeed;
            g->fallSpeed = f->fallSpeed;
            shareSpeedWithStructure(f);
            shareSpeedWithStructure(g);
        }

        if (!f->passable)
            crushUnder(f);
        // Characters hit back, so crushing can also end the block.
        if (leftFallingList(f)) {
            it = fallingBlocks.begin();
            continue;
        }
        updateColumnShading(x, z, f);
        refreshFaceLights(f);
        ++it;
    }
}

void Terrain::crushUnder(Block* f)
{
    // A character is hit when the top of its head is inside the block's height. With the block's
    // lower edge at 100, a height of 50 and a character 80 tall at 40, the head is at 120 and
    // counts.
    const float fy = f->corner.y;
    const float top = fy + f->height;
    const std::vector<TerrainCharacter*> standing(characters.begin(), characters.end());
    for (TerrainCharacter* character : standing) {
        if (character->dead)
            continue;
        const float h = character->getHeight();
        const Vec3 p = character->getPosition();
        if (!(fy < p.y + h && p.y + h < top) || !overlapsColumn(f, p.x, p.z, character->boundingRadius))
            continue;
        if (character->isAirborne()) {
            // One in the air is pushed down until its head meets the block's lower edge, and
            // neither side takes damage.
            character->y = fy - h;
            continue;
        }
        // Follows the same rule as exchangeHits: a side without maxHp wins outright, otherwise
        // each takes the other's hit points, with the block's saved first.
        if (character->maxHp <= 0.0f) {
            f->destroy();
        } else if (f->maxHp <= 0.0f) {
            character->kill();
        } else {
            const float blockHp = f->hp;
            f->takeDamage(-1, character->hp, 0.0f);
            character->takeDamageFrom(nullptr, blockHp, 0.0f, -1.0f, 0.0f);
        }
        // A destroyed block strikes no further characters.
        if (f->dead)
            break;
    }
    for (TerrainItem* item : items) {
        const float r = item->halfSize;
        if (fy < item->y + 2.0f * r && item->y + 2.0f * r < top && overlapsColumn(f, item->x, item->z, r))
            item->release(1);
    }
}

void Terrain::updateCharacters()
{
    const std::vector<TerrainCharacter*> present(characters.begin(), characters.end());
    for (TerrainCharacter* character : present) {
        // One that an earlier character's turn took out of the world is gone.
        if (!contains(characters, character))
            continue;
        const std::string name = character->getClassName();
        writeSyncLog(">> %s (%d) -- falling = %d, srands = %d, cs = %d", name.c_str(), character->objectId,
                     character->isAirborne() ? 1 : 0, srands, getSyncChecksum());
        if (character->isAirborne()) {
            // Landing takes up the whole turn of an immobilized character: it gets no physics, no
            // update and no items.
            if (character->isImmobilized()) {
                character->airborne = false;
                character->onLand();
                continue;
            }
            updateCharacterPhysics(character);
        }
        // Dead non-players are skipped, but a dead player character still gets its turn until it
        // is released.
        if (!character->isReleased() && !(character->dead && character->isNonPlayer())) {
            writeSyncLog("character %d (player = %d) updateA - srands = %d, cs = %d", character->objectId,
                         character->playerNumber, srands, getSyncChecksum());
            character->updateTurn();
            writeSyncLog("character %d (player = %d) updateB - srands = %d, cs = %d", character->objectId,
                         character->playerNumber, srands, getSyncChecksum());
        }
        // Items are offered to the players' side: a player's character while
        // its play state is active, bots and soldiers (never attackable) always.
        if (character->dead || (!character->isNonPlayer() && !character->attackable) || character->team == 0 ||
            character->team == 2)
            continue;
        const Vec3 p = character->getCenterPosition();
        // Copied again for each character, so items collected by an earlier one are no longer
        // offered.
        const std::vector<TerrainItem*> lying(items.begin(), items.end());
        for (TerrainItem* item : lying) {
            if (!item->collectable || !contains(items, item))
                continue;
            const float dx = item->x - p.x;
            const float dy = item->y - p.y;
            const float dz = item->z - p.z;
            // Squared distances are compared, which avoids a square root; an item exactly at its
            // radius is out of reach.
            if (dx * dx + dy * dy + dz * dz < item->radius * item->radius && item->canBeCollectedBy(character))
                item->collect(character);
        }
    }
}

void Terrain::pause()
{
    // A repeated call does nothing, so animations and blocks are paused once for each matching
    // resume.
    if (paused)
        return;
    paused = true;
    for (TerrainCharacter* character : characters)
        character->pauseAnimations();
    for (Block* block : activeBlocks)
        block->pause();
}

void Terrain::resume()
{
    if (!paused)
        return;
    paused = false;
    for (TerrainCharacter* character : characters)
        character->resumeAnimations();
    // Goes by the active list as it is now, so a block that became active during the pause is
    // resumed as well.
    for (Block* block : activeBlocks)
        block->resume();
}
