#pragma once

#include <cstdint>
#include <string>

#include "game/characters/Bot.h"
#include "velmar/engine/math/Vec3.h"

class Block;
class BlockFace;
class GameWeapon;
class LightningEffect;
class Terrain;
class TerrainLight;
struct TurnActionRecord;

// The ranged bots: they hover, aim from their model's muzzle and may carry a
// second weapon (the attacker's rockets, the sniper's heavy shot).
class ShooterBot : public Bot {
public:
    ShooterBot(Terrain* terrain, int32_t type);
    ~ShooterBot() override;

    // Every call goes through, whatever the current state.
    bool setState(int16_t newState) override;
    // Aimed, facing the target, then the second weapon where the type uses
    // it, then the NPC's shot and the recoil.
    void attack(GameWeapon* weapon) override;
    // The muzzle: an attachment point of the model by type, else the body centre.
    Vec3 updateAimPoint(GameWeapon* weapon, float aimX, float aimY, float aimZ) override;

protected:
    // The attachment point of the bot's own model in terrain space, read from
    // the model's rest frame (animations run on the frame clock, launch points
    // feed game state); false when the model has no such point.
    bool findBodyPoint(const std::string& point, Vec3& out) const;
    // The launch point when the type names no muzzle.
    Vec3 bodyLaunchPoint() const;
};

// The melee bots: they walk, run once their goal path is complete and strike
// what they reach; the bruiser also hovers and punches crowds.
class MeleeBot : public Bot {
public:
    MeleeBot(Terrain* terrain, int32_t type);
    ~MeleeBot() override;

    bool setState(int16_t newState) override;
    // Bot's update, then the run speed while the goal path is complete.
    void updateTurn() override;
    // A held target block is attacked at once, else idle.
    void setIdleState() override;
    // The second weapon first (the bruiser's only with 3 enemies in reach).
    void updateAttack(GameWeapon* weapon) override;
};

// Chain lightning at every enemy in range, and a shield that makes its
// owner's character invulnerable while the owner stays near.
class SupportBot : public ShooterBot {
public:
    SupportBot(Terrain* terrain, int32_t type);
    ~SupportBot() override;

    bool setState(int16_t newState) override;
    // ShooterBot's update, then the owner's invulnerability by distance.
    void updateTurn() override;
    void attack(GameWeapon* weapon) override;
    // While a lightning attack runs, the node nearer the target.
    Vec3 updateAimPoint(GameWeapon* weapon, float aimX, float aimY, float aimZ) override;
    void createAttackEffect(GameWeapon* weapon, float x, float y, float z) override;
    // "Shield" raises the shield; any other command lowers it.
    bool doGameAction(const TurnActionRecord& action) override;
    bool doBuildAction(const TurnActionRecord& action, BlockFace* face) override;
    // The shield goes with the bot, inside the turn, so its owner's
    // invulnerability request is withdrawn.
    void release(int flags) override;

    // Fades the shield effects and withdraws the owner's request.
    virtual void removeShield();

    bool shieldActive = false;
    bool ownerShielded = false;
    bool lightningAttack = false;
    LightningEffect* attackLightning = nullptr;  // weak; only within one attack
    Vec3 node1Point;
    Vec3 node2Point;
    // The character that holds the request: withdrawn from this one even when
    // the owner's id later finds another character or none.
    TerrainCharacter* shieldedCharacter = nullptr;  // weak

private:
    // Withdraws the held request, if any.
    void releaseOwner();
    void strike(GameWeapon* weapon, TerrainCharacter* character, const Vec3& point);
};

// Teleports ahead along its path while it walks to a far goal.
class FutureBot : public ShooterBot {
public:
    FutureBot(Terrain* terrain, int32_t type);
    ~FutureBot() override;

    bool setState(int16_t newState) override;
    // Nothing at all while dead, airborne or stunned; else the jump, then
    // ShooterBot's update.
    void updateTurn() override;

    int32_t nextTeleportTurn = 0;
    float teleportInterval = 10.0f;   // seconds
    float teleportDistance = 800.0f;  // world units

private:
    void teleportFlash(const Vec3& at) const;
};

// The digger and the repairer: they work on their goal block at a fixed
// interval while they stand idle at it.
class WorkerBot : public MeleeBot {
public:
    WorkerBot(Terrain* terrain, int32_t type, int32_t interval, int32_t amount);
    ~WorkerBot() override;

    bool working = false;
    int32_t nextWorkTurn = 0;
    int32_t workInterval = 0;  // seconds
    int32_t workAmount = 0;

    // Beside a block it works on, the short path counts as arrived, so the
    // goal is kept and work starts; else the soldier's stop and decide.
    void computePathToGoal() override;

protected:
    // Whether the bot's command has it work on the block.
    virtual bool worksOn(const Block* goal) const = 0;
    // Starts work at the goal block: idle, the animation, the next turn.
    void startWork(const std::string& animation);
    // Whether the next work turn has come; it then schedules the one after.
    bool workTurnDue();
};

// Digs minerals on command.
class DogBot : public WorkerBot {
public:
    DogBot(Terrain* terrain, int32_t type);
    ~DogBot() override;

    bool setState(int16_t newState) override;
    void updateTurn() override;
    void setIdleState() override;

protected:
    bool worksOn(const Block* goal) const override;
};

// Repairs its team's blocks on command.
class ConstructorBot : public WorkerBot {
public:
    ConstructorBot(Terrain* terrain, int32_t type);
    ~ConstructorBot() override;

    bool setState(int16_t newState) override;
    void updateTurn() override;
    void setIdleState() override;

protected:
    bool worksOn(const Block* goal) const override;

private:
    // The goal block when it is the bot's team's and below its maximum.
    Block* repairableGoal() const;
};

// Carries a terrain light with it.
class LightBot : public ShooterBot {
public:
    LightBot(Terrain* terrain, int32_t type);
    ~LightBot() override;

    bool setState(int16_t newState) override;
    // The NPC's area effect, then the light moves to the bot's cell.
    void applyAreaEffect() override;
    // The light leaves the terrain with the bot, inside the turn.
    void release(int flags) override;

    TerrainLight* light = nullptr;  // owned

private:
    void removeLight();
};
