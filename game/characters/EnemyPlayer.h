#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velmar/engine/core/EventDispatcher.h"
#include "velmar/engine/math/Vec3.h"

class Enemy;
class Terrain;
class TerrainCharacter;

// One step of the fixed plan of a level: a squad or a message at a level time.
struct LevelAction {
    static constexpr int32_t kSquad = 0;
    static constexpr int32_t kMessage = 1;

    int32_t level = 0;
    int32_t kind = kSquad;
    float time = 0.0f; // seconds of level time
    int32_t squadType = -1;
    bool leader = false;
    bool support = false;
    bool commander = false;
    std::string text;
};

// The sides enemies come from; cells run 0..size - 1.
enum AttackDirection : int32_t {
    AttackSouth = 0, // z = depth - 1
    AttackNorth = 1, // z = 0
    AttackEast = 2,  // x = width - 1
    AttackWest = 3,  // x = 0
};

// The enemy side of a game: when, where and which enemies enter the world.
// The first levels play a fixed plan of timed squads and messages; later
// levels (and every quickstart level) deploy random squads that grow with
// the level. All of it is game state: every draw is synchronised, in a fixed
// order, and the decisions go to the sync trace. Owned by the game session,
// which replaces it at every reset.
class EnemyPlayer : public EventDispatcher {
public:
    static constexpr int32_t kDecoyType = 5622;

    explicit EnemyPlayer(int32_t level = 0);
    ~EnemyPlayer() override;

    // The fixed plan of levels 1-19 (survival, quickstart and co-op only);
    // its leader/support/commander chances are drawn now, row by row.
    virtual void planLevels();
    virtual void addSquad(int32_t level, int32_t squadType, bool leader, bool support, bool commander, float time);
    // One squad every step from startTime while below endTime, each drawing
    // its leader, support and commander chance in that order.
    virtual void addSquadsUntil(int32_t level, int32_t squadType, float startTime, float step, float endTime,
                                float leaderChance, float supportChance, float commanderChance);
    virtual void addMessage(int32_t level, const std::string& text, float time);
    virtual void nextLevel();
    // Restarts the level clocks, takes the level's planned actions and picks
    // the level's attack directions.
    virtual void setLevel(int32_t newLevel);
    virtual int32_t getLevel() const;
    // A saved game's four directions, -1 for an absent one.
    virtual void setDirections(int32_t d0, int32_t d1, int32_t d2, int32_t d3);
    // start and target are cells; spread is the scatter in cells per enemy.
    virtual void sendSquad(int32_t squadType, int32_t spread, bool leader, bool support, bool commander,
                           const Vec3& start, const Vec3& target);
    // Null without a terrain. The enemy is in the terrain, on the top of its
    // column near start, walking to target.
    virtual Enemy* spawnEnemy(int32_t enemyType, int32_t spread, const Vec3& start, const Vec3& target);
    // Called where an enemy dies or leaves the world inside the turn; a
    // planner decoy stops counting. Calling it again for the same enemy
    // changes nothing.
    virtual void onEnemyRemoved(TerrainCharacter* enemy);
    // The barracks' anchor cell, else the middle of the world.
    virtual Vec3 getTargetPosition();
    // A cell on the edge of the direction (negative: one of the level's
    // directions, or any edge when there is none); y is 0.
    virtual Vec3 pickStartPosition(int32_t direction);
    // Once per turn from the game update; nothing while idle.
    virtual void update();

    float getLevelTime() const { return levelTime; }
    float getNextDeployTime() const { return nextDeployTime; }
    int32_t getDecoyCount() const { return decoyCount; }
    const std::vector<LevelAction>& getPlan() const { return plan; }
    const std::vector<LevelAction>& getLevelActions() const { return levelActions; }
    const std::vector<int32_t>& getDirections() const { return directions; }

    // Set between attacks: update returns at once.
    bool idle = false;
    // Set by the world layer when it builds the world; not owned.
    Terrain* terrain = nullptr;

private:
    void sendRandomSquads(int32_t count, bool quickstart);
    void sendMassiveAttack(int32_t spread, bool support, bool commander, const Vec3& target);
    void spawnSupport(int32_t spread, const Vec3& start, const Vec3& target);
    void spawnRepeated(int32_t count, int32_t enemyType, int32_t spread, const Vec3& start, const Vec3& target);
    void spawnMixed(int32_t count, float chance, int32_t likely, int32_t otherwise, int32_t spread,
                    const Vec3& start, const Vec3& target);
    bool barracksStands() const;

    int32_t level = 0;
    float levelTime = 0.0f;
    float nextDeployTime = 0.0f;
    int32_t decoyCount = 0;
    std::vector<int32_t> decoyIds; // object ids of the planner's decoys still present
    std::vector<LevelAction> plan;
    std::vector<LevelAction> levelActions;
    std::vector<int32_t> directions;
};
