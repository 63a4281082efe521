#include <cmath>

#include "game/app/Environment.h"
#include "game/blocks/Projectile.h"
#include "game/characters/TerrainPlayerCharacter.h"
#include "game/effects/ImpactEffects.h"
#include "game/items/GameWeapon.h"
#include "game/world/GameSession.h"
#include "game/world/Terrain.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Layer.h"

void WeaponProjectile::attachBody() {}

void WeaponProjectile::growBody() {}

void WeaponProjectile::spinBody(float) {}

void WeaponProjectile::showFlight() {}

bool WeaponProjectile::impactIsInView() const
{
    Layer* layer = terrain ? terrain->getLayer() : nullptr;
    Camera* camera = layer ? layer->getCamera() : nullptr;
    return camera && camera->isInFront(x, y, z);
}

void WeaponProjectile::flashForFlare() {}

void WeaponProjectile::pullGrappler(bool) {}
