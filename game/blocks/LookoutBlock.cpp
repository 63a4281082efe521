/*
 * Keeps a global list of lookouts and one countdown for them all, and sets the revealed flag of
 * characters from them. Constructors given a terrain add to the list and destructors take the
 * block out, so updateLookouts does not meet a freed one.
 */
#include "game/blocks/LookoutBlock.h"

#include <algorithm>
#include <cmath>

#include "game/blocks/BlockPower.h"
#include "game/blocks/BlockSetup.h"
#include "game/characters/TerrainCharacter.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainModel.h"
#include "velmar/engine/core/FrameRate.h"

int32_t lookoutCountdown = 0;

namespace {

int32_t turnsPerSecond()
{
    return static_cast<int32_t>(framesPerSecond);
}

bool withinRange(const Vec3& a, const Vec3& b, float range)
{
    // The reach is a cube, not a sphere: with range 200, a character 200 away on all three axes is
    // still seen, at about 346 in a straight line.
    return std::fabs(a.x - b.x) <= range && std::fabs(a.y - b.y) <= range && std::fabs(a.z - b.z) <= range;
}

} // namespace

std::vector<LookoutBlock*>& lookouts()
{
    static std::vector<LookoutBlock*> list;
    return list;
}

LookoutBlock::LookoutBlock(Terrain* world, int32_t typeId) : ActiveBlock(world, typeId)
{
    typeWord.kind = BlockKindOther;
    setHitPoints(*this, 100.0f);
    visible = false;
    lightPassesThrough = true;
    // It stands on a floor: only the bottom face holds.
    setUpperAttachLevels(*this, 0);
    powerObject = new BlockPower(this, 1.0f, 0.0f);
    if (terrain) {
        // A new lookout restarts the shared countdown, which also puts off the next pass for those
        // already standing.
        lookoutCountdown = turnsPerSecond();
        setModel(new TerrainModel(terrain, "lookout.vqb2"));
        lookouts().push_back(this);
    }
}

LookoutBlock::~LookoutBlock()
{
    auto& list = lookouts();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

bool LookoutBlock::isWatching() const
{
    return !dead && !isMarkedForDeletion() && (!powerObject || powerObject->isPowered());
}

void updateLookouts(Terrain* terrain)
{
    if (!terrain)
        return;
    // From 30 the counter takes 30 calls to reach 0, and the pass runs on the 31st.
    if (lookoutCountdown >= 1) {
        --lookoutCountdown;
        return;
    }
    lookoutCountdown = turnsPerSecond();
    for (TerrainCharacter* character : terrain->characters) {
        if (character->dead || character->isReleased())
            continue;
        // Cleared first, so a character who has left every watching lookout's range loses the flag
        // at this pass.
        character->revealed = false;
        const Vec3 at = character->getPosition();
        for (const LookoutBlock* lookout : lookouts()) {
            if (lookout && lookout->isWatching() && withinRange(lookout->center, at, lookout->sensorRange)) {
                character->revealed = true;
                break;
            }
        }
    }
}
