/*
 * Keeps a window attached to one block or one object and keeps its listeners in step with that
 * choice. setBlock() and setObject() each clear the other's state and hand the thing's terrain to
 * setTarget(), which moves the block-removal listener. The removal handlers hide the window, while
 * forgetDeadTarget() covers a terrain that is already gone. Opening adds the target listener;
 * closing drops both the block and the object.
 */
#include "game/windows/BlockReferenceWindow.h"

#include "game/blocks/Block.h"
#include "game/characters/TerrainCharacter.h"
#include "game/world/Terrain.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/FunctorWrapper.h"

BlockReferenceWindow::BlockReferenceWindow() = default;

BlockReferenceWindow::~BlockReferenceWindow()
{
    listenToObject(false);
    listenToTarget(false);
}

void BlockReferenceWindow::forgetDeadTarget()
{
    // The terrain went away (with the world layer): so did what it held.
    if (target)
        return;
    targetListening = false;
    // The block pointer is not owned and would dangle from here on, and updatePosition() reads
    // through it.
    followedBlock = nullptr;
    followedBlockId = -1;
    // An object that still has a terrain is kept: setObject() passes through here by way of
    // setBlock(nullptr) before its target is set.
    if (followedObject && !followedObject->terrain)
        setObjectReference(&followedObject, static_cast<TerrainCharacter*>(nullptr));
}

void BlockReferenceWindow::listenToTarget(bool on)
{
    if (!target) {
        targetListening = false;
        return;
    }
    // The flag keeps repeated calls from adding the listener twice or removing one that was not
    // added.
    if (targetListening == on)
        return;
    const FunctorWrapper listener(this, &BlockReferenceWindow::onTargetRemoved);
    if (on)
        target->addEventListener(Terrain::kBlockRemovedEvent, listener);
    else
        target->removeEventListener(Terrain::kBlockRemovedEvent, listener);
    targetListening = on;
}

void BlockReferenceWindow::listenToObject(bool on)
{
    if (!followedObject)
        return;
    const FunctorWrapper listener(this, &BlockReferenceWindow::onObjectRemoved);
    if (on)
        followedObject->addEventListener(TerrainCharacter::kRemovedEvent, listener);
    else
        followedObject->removeEventListener(TerrainCharacter::kRemovedEvent, listener);
}

void BlockReferenceWindow::setTarget(DisplayObject* newTarget)
{
    // Must run before target changes, because listenToTarget() works on the current target.
    listenToTarget(false);
    setObjectReference(&target, newTarget);
    if (isOpen())
        listenToTarget(true);
}

void BlockReferenceWindow::onTargetRemoved(Event* event)
{
    if (!event || !event->isDataEvent())
        return;
    const auto& values = static_cast<DataEvent*>(event)->intValues;
    const auto found = values.find("blockId");
    // Compares the id saved by setBlock(), so the removed block itself is not read.
    if (found != values.end() && followedBlock && found->second == followedBlockId)
        hide(true);
}

void BlockReferenceWindow::setBlock(Block* block)
{
    forgetDeadTarget();
    if (block && block->terrain) {
        // Comes first because setObject(nullptr) also clears the target, which is set again below.
        setObject(nullptr);
        followedBlock = block;
        followedBlockId = block->objectId;
        pendingAction = nullptr;
        setTarget(block->terrain);
        return;
    }
    followedBlock = nullptr;
    followedBlockId = -1;
    pendingAction = nullptr;
    if (target)
        setTarget(nullptr);
}

void BlockReferenceWindow::setBlockForAction(Block* block, GameAction* action)
{
    setBlock(block);
    // Set after setBlock(), which clears pendingAction.
    pendingAction = action;
}

void BlockReferenceWindow::setObject(TerrainCharacter* object)
{
    listenToObject(false);
    if (object && object->terrain) {
        // Set before the block is dropped, so that dropping it is not taken
        // for following nothing.
        setObjectReference(&followedObject, object);
        setBlock(nullptr);
        pendingAction = nullptr;
        listenToObject(true);
        setTarget(object->terrain);
        return;
    }
    setObjectReference(&followedObject, static_cast<TerrainCharacter*>(nullptr));
    pendingAction = nullptr;
    if (target)
        setTarget(nullptr);
}

TerrainCharacter* BlockReferenceWindow::getBlock() const
{
    return followedObject;
}

void BlockReferenceWindow::onObjectRemoved(Event* event)
{
    // Kept for the comparison below, since setObject(nullptr) clears followedObject.
    TerrainCharacter* removed = followedObject;
    setObject(nullptr);
    if (event && removed && event->target == static_cast<void*>(removed))
        hide(true);
}

Vec3 BlockReferenceWindow::updatePosition()
{
    forgetDeadTarget();
    if (followedBlock)
        return getBlockAnchor(followedBlock);
    if (followedObject)
        return getObjectAnchor(followedObject);
    return Vec3{-1.0f, -1.0f, -1.0f};
}

Vec3 BlockReferenceWindow::getObjectAnchor(TerrainCharacter* object)
{
    return object ? object->getPosition() : Vec3{-1.0f, -1.0f, -1.0f};
}

Vec3 BlockReferenceWindow::getBlockAnchor(Block* block)
{
    if (!block)
        return Vec3{-1.0f, -1.0f, -1.0f};
    // Centred in x and z, three quarters of the height above the corner: corner.y 10 and height 4
    // give y 13.
    return Vec3{block->center.x, block->corner.y + 0.75f * static_cast<float>(block->height), block->center.z};
}

void BlockReferenceWindow::opened()
{
    Window::opened();
    listenToTarget(true);
}

void BlockReferenceWindow::closed()
{
    Window::closed();
    // Both calls are needed, as clearing the block does not drop a followed object, nor the other
    // way round.
    setBlock(nullptr);
    setObject(nullptr);
}
