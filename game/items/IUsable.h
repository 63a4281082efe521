#pragma once

#include <cstdint>

class Event;

// Uses (ammunition), optionally drawn in groups (clips) that are reloaded,
// with a cool-down after each use. Inherited virtually; holds the data.
class IUsable {
public:
    static constexpr int32_t kCoolDownEndEvent = 4150;
    static constexpr int32_t kReloadEndEvent = 4151;

    virtual ~IUsable() = default;

    virtual int32_t getUses() = 0;
    virtual int32_t getCurrentUses() = 0;
    virtual int32_t getGroupUses() = 0;
    virtual int32_t getCurrentGroupUses() = 0;
    virtual bool isOutOfUses() = 0;
    virtual bool isEmpty() = 0;
    virtual bool canUse() = 0;
    virtual bool use() = 0;
    virtual void setUses(int32_t count, bool withGroup) = 0;
    virtual void addUses(int32_t count, bool withGroup) = 0;
    virtual void removeUses(int32_t count, bool withGroup) = 0;
    virtual void removeAllUses() = 0;
    virtual void emptyGroup(bool removeUses) = 0;
    virtual bool isGroupEmpty() = 0;
    virtual void addGroups(int32_t count) = 0;
    virtual void removeGroups(int32_t count) = 0;
    virtual void endCoolDown(Event* event = nullptr) = 0;
    virtual bool isCoolingDown() = 0;
    virtual void cancelCoolDown() = 0;
    virtual float getCoolDownElapsed() = 0;
    virtual float getCoolDownRemaining() = 0;
    virtual float getCoolDownProgress() = 0;
    virtual void reload(bool instant) = 0;
    virtual void finishReload(Event* event = nullptr) = 0;
    virtual bool isReloading() = 0;
    virtual void cancelReload() = 0;
    virtual float getReloadElapsed() = 0;
    virtual float getReloadRemaining() = 0;
    virtual float getReloadProgress() = 0;

    int32_t coolingDown = 0;
    int32_t reloading = 0;
    int32_t uses = 0;             // left in total, the current group included
    int32_t groupUses = 0;        // left in the current group; 0 without groups
    float maxUses = 0.0f;         // 0 or less: unlimited
    float groupSize = 0.0f;       // 0 or less: no groups
    float coolDownDuration = 0.0f;
    float reloadDuration = 0.0f;  // 0 or less: reloads finish at once
    int32_t autoReload = 1;
};
