#pragma once

#include <vector>

#include "game/characters/TerrainCharacter.h"
#include "velmar/engine/math/Vec3.h"

// A character that keeps the hits it takes instead of taking them: no status
// draws, so only the blast's own draws count.
class RecordingTarget : public TerrainCharacter {
public:
    using TerrainCharacter::TerrainCharacter;

    void takeDamageFrom(GameWeapon*, float damage, float, float, float) override { hits.push_back(damage); }

    // Appended to the terrain's characters.
    static RecordingTarget* at(Terrain& terrain, int team, const Vec3& position)
    {
        auto* c = new RecordingTarget(&terrain);
        c->team = team;
        c->Object3D::setPosition(position.x, position.y, position.z);
        return c;
    }

    std::vector<float> hits;
};
