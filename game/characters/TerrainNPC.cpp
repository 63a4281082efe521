#include "game/characters/TerrainNPC.h"

#include "game/characters/NPCAI.h"
#include "game/world/TerrainPath.h"

TerrainNPC::TerrainNPC(Terrain* terrain, int32_t type) : TerrainCharacter(terrain)
{
    className = "TerrainNPC";
    objectType = type;
    path = new TerrainPath(terrain);
    searchPath = new TerrainPath(terrain);
    ai = new NPCAI(this, 0);
}

TerrainNPC::~TerrainNPC()
{
    delete ai;
    ai = nullptr;
    if (path)
        path->release(1);
    if (searchPath)
        searchPath->release(1);
    path = searchPath = nullptr;
}

void TerrainNPC::onNewPathStep() {}
void TerrainNPC::stop() {}
void TerrainNPC::computePathToGoal() {}
void TerrainNPC::setIdleState() {}
void TerrainNPC::playAttackAnimation(GameWeapon*) {}
void TerrainNPC::attack(GameWeapon*) {}
void TerrainNPC::endAttack() {}
void TerrainNPC::updateAttack(GameWeapon*) {}
Block* TerrainNPC::getCommandBlock() const { return nullptr; }
void TerrainNPC::setTargetCellFromCharacter(TerrainCharacter*) {}
void TerrainNPC::setTargetBlockRecord(Block*) {}
void TerrainNPC::setTargetCell(float, float, float) {}
Block* TerrainNPC::getTargetBlock() const { return nullptr; }
bool TerrainNPC::hasTargetBlock() const { return targetBlockId >= 0; }
bool TerrainNPC::isTargetBlockValid() const { return true; }
void TerrainNPC::clearTargetBlock() {}
void TerrainNPC::setTargetCharacter(TerrainCharacter* character) { targetCharacter = character; }
TerrainCharacter* TerrainNPC::getTargetCharacter() const { return targetCharacter; }
bool TerrainNPC::hasTargetCharacter() const { return targetCharacter != nullptr; }
bool TerrainNPC::isTargetCharacterValid() const { return true; }
void TerrainNPC::clearTargetCharacter() { setTargetCharacter(nullptr); }
bool TerrainNPC::moveTo(float, float, float, int32_t, bool, int32_t) { return false; }
bool TerrainNPC::moveToBlock(Block*, int32_t, bool, int32_t) { return false; }
Block* TerrainNPC::getGoalBlock() const { return nullptr; }
bool TerrainNPC::hasGoal() const { return goalSet; }
bool TerrainNPC::isGoalValid() const { return true; }
void TerrainNPC::clearGoal() {}
void TerrainNPC::repathToGoal(int32_t) {}
bool TerrainNPC::canMove() const { return true; }
void TerrainNPC::setRepathRequested() { repathRequested = true; }
void TerrainNPC::requestRepath() { setRepathRequested(); }
void TerrainNPC::faceTarget() {}
Vec3 TerrainNPC::updateAimPoint() { return launchPoint; }
void TerrainNPC::createAttackEffect(GameWeapon*, float, float, float) {}
void TerrainNPC::destroy() {}
bool TerrainNPC::pathPassesThroughCell(float, float, float) const { return false; }
bool TerrainNPC::pathPassesNearCell(float, float, float) const { return false; }
bool TerrainNPC::isCurrentWaypointNear(float, float, float) const { return false; }
void TerrainNPC::makeDecision() {}
void TerrainNPC::setMovementState(int32_t) {}

bool TerrainNPC::setState(int16_t newState) { return TerrainCharacter::setState(newState); }
void TerrainNPC::loadModel(const std::string& name, int32_t flag) { TerrainCharacter::loadModel(name, flag); }
void TerrainNPC::updateTurn() { TerrainCharacter::updateTurn(); }
void TerrainNPC::applyVelocity(bool clamp, float vx, float vy, float vz)
{
    TerrainCharacter::applyVelocity(clamp, vx, vy, vz);
}
void TerrainNPC::onLand() { TerrainCharacter::onLand(); }
void TerrainNPC::stun(float duration) { TerrainCharacter::stun(duration); }
void TerrainNPC::endStun() { TerrainCharacter::endStun(); }
void TerrainNPC::slow(float duration) { TerrainCharacter::slow(duration); }
void TerrainNPC::endSlow() { TerrainCharacter::endSlow(); }
void TerrainNPC::shrink(float duration) { TerrainCharacter::shrink(duration); }
void TerrainNPC::unshrink() { TerrainCharacter::unshrink(); }
void TerrainNPC::kill() { TerrainCharacter::kill(); }
bool TerrainNPC::doGameAction(const TurnActionRecord& action) { return TerrainCharacter::doGameAction(action); }
bool TerrainNPC::doBuildAction(const TurnActionRecord& action, BlockFace* face)
{
    return TerrainCharacter::doBuildAction(action, face);
}
