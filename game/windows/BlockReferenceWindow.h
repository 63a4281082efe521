#pragma once

#include <cstdint>

#include "velmar/engine/math/Vec3.h"
#include "velmar/engine/ui/Window.h"

class Block;
class DisplayObject;
class Event;
class GameAction;
class TerrainCharacter;

// A window that follows one thing of the 3D world: a block or a world object
// (a character). It listens on the thing's terrain for the block's removal
// (7284) and on the object for its own (72802) and hides when what it follows
// goes away; a closed window follows nothing and listens to nothing. The
// object menu and the targeting, painting and resources windows derive from it.
class BlockReferenceWindow : public Window {
public:
    BlockReferenceWindow();
    ~BlockReferenceWindow() override;

    // ---- virtual operations, in slot order ----
    // Moves the block-removal listener from the old target to the new one
    // (registered only while open).
    virtual void setTarget(DisplayObject* newTarget);
    // Hides when the removed block is the followed one.
    virtual void onTargetRemoved(Event* event = nullptr);
    // A block not in a terrain counts as none; following a block drops the object.
    virtual void setBlock(Block* block);
    virtual void setBlockForAction(Block* block, GameAction* action);
    // An object not in a terrain counts as none; following one drops the block.
    virtual void setObject(TerrainCharacter* object);
    // The followed world object (not the block).
    virtual TerrainCharacter* getBlock() const;
    virtual void onObjectRemoved(Event* event = nullptr);
    // The anchor of what is followed; (-1, -1, -1) for nothing.
    virtual Vec3 updatePosition();
    virtual Vec3 getObjectAnchor(TerrainCharacter* object);
    virtual Vec3 getBlockAnchor(Block* block);

    void opened() override;
    void closed() override;

    Block* getFollowedBlock() const { return followedBlock; }
    int32_t getFollowedBlockId() const { return followedBlockId; }
    TerrainCharacter* getFollowedObject() const { return followedObject; }
    DisplayObject* getTarget() const { return target; }

    // Not owned: the block's, the object's or a window's action.
    GameAction* pendingAction = nullptr;
    // What the targeting window passes with the action it queues.
    float actionParams[3] = {0.0f, 0.0f, 0.0f};

protected:
    Block* followedBlock = nullptr;           // not owned
    int32_t followedBlockId = -1;
    TerrainCharacter* followedObject = nullptr; // held weakly
    DisplayObject* target = nullptr;          // the followed thing's terrain, held weakly

    // Drops what is followed once the target (the terrain) has died.
    void forgetDeadTarget();

private:
    void listenToTarget(bool on);
    void listenToObject(bool on);
    bool targetListening = false;
};
