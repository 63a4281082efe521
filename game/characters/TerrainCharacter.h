#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "game/items/Destructable.h"
#include "game/items/Stats.h"
#include "game/world/TerrainModel.h"
#include "velmar/engine/math/Vec3.h"

class AOEEffect;
class AuraEffect;
class Block;
class BlockFace;
class DisplayObject;
class GameAction;
class GameWeapon;
class Object;
class Sprite;
class Terrain;
struct Particle;
struct TurnActionRecord;

// Every actor standing in the block world: the player's characters and the
// computer-controlled ones. A model with stats and hit points that keeps the
// cell and face it stands on, its status effects, equipment models, aura,
// status icons and shadow, and the game actions it offers. Everything that
// changes game state here runs inside the turn and draws only from the
// synchronised generator; looks use the free one.
class TerrainCharacter : public Destructable<Stats<TerrainModel>> {
public:
    static constexpr int32_t kKilledEvent = 72801;
    static constexpr int32_t kRemovedEvent = 72802;
    static constexpr int32_t kStateIdle = 320;
    static constexpr int32_t kStateWalking = 321;
    static constexpr int32_t kStateAirborne = 322;
    static constexpr int32_t kStateAttacking = 323;
    static constexpr int32_t kStateDead = 325;
    // Owner kind of an action that a character owns.
    static constexpr int32_t kActionOwnerKind = 10;

    // Without a terrain: no object id, no shadow, not listed.
    explicit TerrainCharacter(Terrain* terrain = nullptr);
    ~TerrainCharacter() override;

    TerrainCharacter(const TerrainCharacter&) = delete;
    TerrainCharacter& operator=(const TerrainCharacter&) = delete;

    void release(int flags) override;

    // ---- models, aura and status icons ----
    virtual void applyAreaEffect();
    virtual void applyCatalogueObject();
    virtual TerrainModel* attachEquipmentModel(const std::string& modelName, int32_t placement);
    virtual void detachEquipmentModel(const std::string& modelName, int32_t placement);
    virtual void setAddOnModel(const std::string& modelName);
    virtual void setAura(const std::string& kind, float value);
    virtual void createStatusIcons();
    virtual Sprite* showStatusIcon(int32_t icon, int32_t r, int32_t g, int32_t b);
    virtual void hideStatusIcon(int32_t icon);
    virtual void createAuraEffect();
    virtual void showAura(const std::string& name, int32_t particleKind, int32_t r, int32_t g, int32_t b, float a,
                          float b2);
    virtual void hideAura(const std::string& name);

    // ---- geometry and occupancy ----
    // 47.5 x size x modelScale.
    virtual float getHeight() const;
    // The body centre / 50, truncated toward zero.
    virtual Vec3 getCellPosition() const;
    // 32.5 above the feet.
    virtual Vec3 getCenterPosition() const;
    virtual Block* findSolidBlockBelow(float wx, float wy, float wz) const;
    virtual void setOccupiedCell(int32_t face, float cx, float cy, float cz);
    virtual void leaveOccupiedCell();
    virtual Vec3 getOccupiedCell() const;
    virtual Block* getBlockAtOccupiedCell() const;
    virtual BlockFace* getOccupiedFaceRecord() const;
    virtual int32_t getOccupiedFace() const;

    // ---- damage and status effects (CharacterDamage.cpp) ----
    // A hit from a weapon (null: falls, area damage): status rolls and push,
    // invulnerability, armour, then the hit-point mix-in's damage.
    virtual void takeDamageFrom(GameWeapon* attacker, float damage, float dx, float dy, float dz);
    virtual void showHitEffect();
    virtual void stun(float duration);
    virtual void endStun();
    virtual void slow(float duration);
    virtual void endSlow();
    virtual void poison(float damagePerSecond, float duration);
    virtual void endPoison();
    virtual void shrink(float duration);
    virtual void unshrink();
    virtual float getSize() const;
    virtual void onKilled();

    // ---- velocity ----
    // Ignored while immobilised; adds while airborne, else sets. The clamp
    // keeps x and z within 15 and y within 20.
    virtual void applyVelocity(bool clamp, float vx, float vy, float vz);
    virtual void onLand();
    virtual void jump();

    // Request counters: on adds 1, off takes 1 away, never below 0.
    virtual void setImmobilized(bool on);
    virtual void setInvulnerable(bool on);
    virtual void setCloaked(bool on);

    virtual bool isStunned() const;
    virtual bool isSlowed() const;
    virtual bool isPoisoned() const;
    virtual bool isShrunk() const;
    virtual bool isInWater() const;
    virtual bool isSubmerged() const;
    // Clings to a side or the underside of a block.
    virtual bool isClimbing() const;
    virtual bool isInvulnerable() const;
    virtual bool isCloaked() const;
    virtual bool isImmobilized() const;
    virtual bool isAirborne() const;
    // False only for a player's character.
    virtual bool isNonPlayer() const;

    virtual void pauseAnimations();
    virtual void resumeAnimations();
    virtual void updateCell();

    // ---- game actions ----
    virtual GameAction* getOrCreateGameAction(int32_t actionType, const std::string& name);
    virtual void removeGameActions(int32_t actionType);
    virtual GameAction* findGameAction(int32_t actionType) const;
    virtual bool doGameAction(const TurnActionRecord& action);
    virtual bool doGameActionOnCharacter(const TurnActionRecord& action, TerrainCharacter* character);
    virtual bool doGameActionOnBlock(const TurnActionRecord& action, Block* block);
    virtual bool doBuildAction(const TurnActionRecord& action, BlockFace* face);
    virtual bool hasGameAction(const GameAction* action) const;
    virtual bool hasGameActionOfType(const GameAction* action) const;

    // ---- overrides ----
    void updateLightLevel() override;
    void setLightLevel(int32_t level) override;
    // The character's own per-turn update (the terrain's turn update calls it).
    void updateTurn() override;
    // Death: the mix-in's kill, then the character's own death steps.
    void kill() override;

    Vec3 previousPosition;
    Vec3 occupiedCell{-1.0f, -1.0f, -1.0f};
    int32_t occupiedFace = -1;
    float faceSpeedFactor = 1.0f;
    int32_t turnCounter = 0;
    bool stunned = false;
    float stunTimer = 0.0f;
    bool slowed = false;
    float slowTimer = 0.0f;
    float poisonDamage = 0.0f;
    float poisonTimer = 0.0f;
    bool shrunk = false;
    float shrinkTimer = 0.0f;
    float size = 1.0f;
    float shrinkFactor = 0.4f;
    bool inWater = false;
    int32_t regenAmount = 0;
    float moveSpeedBonus = 0.0f;
    // The fraction of every hit taken off; hides the mix-in's flat armour,
    // which characters leave at 0.
    float armor = 0.0f;
    float meleeArmor = 0.0f;
    float rangedArmor = 0.0f;
    float speedModifier = 0.0f;
    float slowFactor = 0.4f;
    int32_t objectId = -1;
    int32_t objectType = -1;
    int32_t characterKind = 0;
    int32_t team = 0; // 0 nobody, 2 the enemies
    int32_t playerNumber = -1;
    bool targetable = true;
    bool attackable = true;
    bool lit = false;
    int32_t experienceValue = 1;
    int32_t invulnerableCount = 0;
    int32_t cloakCount = 0;
    int32_t immobilizedCount = 0;
    bool airborne = false;
    bool flagged = false;
    bool isDecoy = false;
    bool markerShown = false;
    bool revealed = false;
    Vec3 velocity;
    Vec3 currentCell{-1.0f, -1.0f, -1.0f};
    Vec3 launchPoint;
    float modelScale = 1.0f;
    float boundingRadius = 20.0f;
    float currentSpeed = 2.5f;
    float walkSpeed = 2.5f;
    float runSpeed = 4.0f;
    float speedFactor = 1.0f;
    float pushResistance = 0.0f;
    float damageTakenFactor = 1.0f;
    float damageTakenBonus = 0.0f;
    float damageDealtFactor = 1.0f;
    float percentArmor = 0.0f;
    std::vector<GameAction*> gameActions;       // owned
    TerrainModel* addOnModel = nullptr;         // a child
    bool addOnFollowsAnimation = false;
    std::list<TerrainModel*> equipmentModels;   // owned
    TerrainModel* weaponModel = nullptr;        // one of equipmentModels
    AOEEffect* aoeEffect = nullptr;             // owned
    GameWeapon* weapon = nullptr;               // owned
    GameWeapon* secondWeapon = nullptr;         // owned; only bots make one
    Object* equipmentObject = nullptr;          // owned
    Particle* shadow = nullptr;                 // the terrain's shadow system's
    DisplayObject* statusIcons = nullptr;       // in the terrain's tree
    AuraEffect* auraEffect = nullptr;           // a child

    // Read by the path search and the placement query.
    int32_t walkMode = 0; // 0-3
    // The path search may use faces of any attach level, not only those above 0.
    bool anyAttachLevel = false;
    bool jumping = false;
    bool collecting = false;
    // The local player's own character: screen picks never return it.
    bool isLocal = false;

private:
    void tweenSize(float target);
    // Kill credit and the death count, in the session's per-player statistics.
    void creditKill(int32_t ownerPlayer);
    void countDeath();
    // Passable blocks entered and left this turn, and the splash in water.
    void updatePassableBlocks();
};
