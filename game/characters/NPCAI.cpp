#include "game/characters/NPCAI.h"

NPCAI::NPCAI(TerrainNPC* npc, int32_t type) : owner(npc), aiType(type)
{
    className = "NPCAI";
}

bool NPCAI::pursueTarget() { return false; }
bool NPCAI::fightAtRange() { return false; }
bool NPCAI::walkToGoal() { return false; }
bool NPCAI::followPlayer() { return false; }
bool NPCAI::collectNearestItem() { return false; }
bool NPCAI::seekNearestResourceBlock() { return false; }
bool NPCAI::seekDamagedTeamBlock() { return false; }
void NPCAI::makeDecision() {}
