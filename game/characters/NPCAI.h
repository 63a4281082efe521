#pragma once

#include <cstdint>

#include "velmar/engine/core/Object.h"

class TerrainNPC;

// The decision maker of a computer-controlled character: by its AI type it
// runs an ordered chain of behaviour tests; the first that reports handled
// ends the decision, otherwise the character drops its targets and idles.
class NPCAI : public Object {
public:
    // Draws one syncedRandomSign for the orbit side.
    NPCAI(TerrainNPC* owner, int32_t aiType);

    virtual bool pursueTarget();
    virtual bool fightAtRange();
    virtual bool walkToGoal();
    virtual bool followPlayer();
    virtual bool collectNearestItem();
    virtual bool seekNearestResourceBlock();
    virtual bool seekDamagedTeamBlock();
    virtual void makeDecision();

    TerrainNPC* owner = nullptr; // not owned
    int32_t aiType = 0;
    float blockSearchRange = 200.0f;
    float characterSearchRange = 400.0f;
    float followDistance = 200.0f;
    int32_t followedId = -1;
    bool preferFlagged = false;
    bool seekCharacters = true;
    bool seekBlocks = true;
    int32_t excludedKind = -1;
    int32_t requiredKind = -1;
    bool orbiting = false;
    float orbitAngle = 0.0f;
};
