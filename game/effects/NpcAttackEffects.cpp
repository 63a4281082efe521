#include "game/effects/NpcAttackEffects.h"

void createNpcAttackEffect(GameWeapon*, TerrainNPC*, float, float, float, float, float, float) {}
