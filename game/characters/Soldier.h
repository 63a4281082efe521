#pragma once

#include <cstdint>

#include "game/characters/TerrainNPC.h"
#include "velmar/engine/math/Vec3.h"

class BlockFace;
class GameWeapon;
class Terrain;
struct TurnActionRecord;

// A friendly computer-controlled character that fights for a player: built
// as a unit at the barracks door and sent to a block by its "Move" command.
// It decides about once a second (the decision counter of TerrainNPC), walks
// toward its command cell and fights what its AI finds. Every bot derives
// from it. Its own random draws only shape blood and bursts (free generator).
class Soldier : public TerrainNPC {
public:
    static constexpr int32_t kMeleeSoldierType = 360;
    static constexpr int32_t kShooterSoldierType = 361;
    static constexpr int32_t kMoveAction = 37;
    static constexpr int32_t kLastUnitCommand = 43;
    // The targeting window's kind for the move command: tap a block.
    static constexpr int32_t kMoveTargeting = 5;
    static constexpr int32_t kMeleeKind = 363;
    static constexpr int32_t kShooterKind = 364;

    Soldier(Terrain* terrain, int32_t type);
    ~Soldier() override;

    // A call with the current state is dropped; always reports success.
    bool setState(int16_t newState) override;
    // The NPC's turn, the trace line, the decision clock and the attack start.
    void updateTurn() override;
    // The character's catalogue bonuses, then the weapon copied from the
    // catalogue entry of the type for the soldier's player (none without one).
    void applyCatalogueObject() override;
    void showHitEffect() override;
    void onKilled() override;
    // A soldier does not search: it stops and decides at once.
    void computePathToGoal() override;
    void setIdleState() override;
    // Unit commands (37-43) only from the soldier's own player, and only the
    // ones it offers; anything else goes on to the character.
    bool doGameAction(const TurnActionRecord& action) override;
    bool doBuildAction(const TurnActionRecord& action, BlockFace* face) override;
    bool acceptsCommand(const TurnActionRecord& action) const;

protected:
    // Traces a refused command; false.
    bool refuseCommand(const TurnActionRecord& action) const;
    // The weapon from the catalogue entry, or null (the previous one is dropped).
    GameWeapon* createCatalogueWeapon();
};

// Melee soldiers run while their path reaches the goal and hit a held target block when idle.
class MeleeSoldier : public Soldier {
public:
    MeleeSoldier(Terrain* terrain, int32_t type);

    bool setState(int16_t newState) override;
    void updateTurn() override;
    void setIdleState() override;
};

// Shooter soldiers fire from their body centre.
class ShooterSoldier : public Soldier {
public:
    ShooterSoldier(Terrain* terrain, int32_t type);

    bool setState(int16_t newState) override;
    void applyCatalogueObject() override;
    Vec3 updateAimPoint(GameWeapon* weapon, float aimX, float aimY, float aimZ) override;
};

// 360 a melee soldier, 361 a shooter soldier, anything else a plain soldier;
// with the team and player number set and the catalogue applied. Never null;
// owned by the caller, who places it and sets its command cell and face.
Soldier* createSoldier(Terrain* terrain, int32_t type, int32_t team, int32_t playerNumber);
