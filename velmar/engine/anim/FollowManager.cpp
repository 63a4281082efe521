/*
 * Moves follower objects after their targets by position, attachment point, screen projection,
 * orbit or rotation. An item enters through addFollowItem, which puts it in the waiting list and
 * the registries; updateFollowItems shifts it to the running list once its delay is used up and
 * then steps it on each call. The stop functions only set the done flag, so a stopped item stays
 * listed until cleanUpFollowItems unlinks and releases it. A static object at file scope registers
 * the global events that drive all this and connects the hook for stopping the items of one
 * object.
 */
#include "velmar/engine/anim/FollowManager.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <vector>

#include "velmar/engine/anim/FollowItem.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/Event.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/drawables/Model.h"
#include "velmar/engine/math/Rotation.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/DisplayObject.h"
#include "velmar/engine/scene/Layer3D.h"

namespace {

constexpr int32_t kShutDownEvent = 2;
constexpr int32_t kBackgroundStartEvent = 9;
constexpr int32_t kBackgroundEndEvent = 10;
constexpr int32_t kCleanUpEvent = 15;
// Screen mode puts the follower here on both axes when its target cannot be shown; alpha and
// visibility are left alone.
constexpr float kParkedOffScreen = -10000.0f;
// Lower limit for the cosine between the camera's forward vector and the direction to the target.
// With a forward vector of unit length, 0.65 admits targets up to about 49 degrees off the view
// axis.
constexpr float kVisibleDot = 0.65f;

using ItemList = std::vector<FollowItem*>;

// A managed item sits in one of the two lists, and in a registry for each of its follower and
// target that is not null. Clean-up looks the registries up by the item's current pointers, so
// these must still be the ones it was added with.
struct FollowState {
    ItemList waiting;
    ItemList running;
    std::map<Object*, ItemList> byFollower;
    std::map<Object*, ItemList> byTarget;
};

FollowState& followState()
{
    // Never destroyed: objects deleted during static destruction still ask it.
    static auto* state = new FollowState();
    return *state;
}

// Background functors may hold item pointers; nothing is deleted while one runs.
std::atomic<int32_t> backgroundCount{0};
int32_t listenerUsers = 0;

// Updating comes first, so an item whose duration runs out in this event is also cleaned up in it,
// unless a background functor holds clean-up back.
void onCleanUpEvent(Event*)
{
    updateFollowItems();
    cleanUpFollowItems();
}

// Only marks the items; their release is left to the next clean-up.
void onShutDown(Event*)
{
    stopAllFollowItems();
}

void onBackgroundStart(Event*)
{
    backgroundCount.fetch_add(1);
}

void onBackgroundEnd(Event*)
{
    int32_t count = backgroundCount.load();
    // Decrements only while the count is above zero, so an end without a start leaves 0 instead of
    // -1. A failed exchange reloads count, which is why the body is empty.
    while (count > 0 && !backgroundCount.compare_exchange_weak(count, count - 1)) {
    }
}

struct FollowListenerUser {
    FollowListenerUser()
    {
        registerFollowListeners();
        stopFollowItemsOfHook = &stopFollowItemsOf;
    }
    // The hook stays set after this, so followState() must keep working for calls that come later.
    ~FollowListenerUser() { unregisterFollowListeners(); }
};

FollowListenerUser followListenerUser;

// Drops the key together with its last item, so the registry holds no empty lists. A null key was
// never registered and simply finds nothing.
void eraseFrom(std::map<Object*, ItemList>& registry, Object* key, const FollowItem* item)
{
    auto found = registry.find(key);
    if (found == registry.end())
        return;
    std::erase(found->second, item);
    if (found->second.empty())
        registry.erase(found);
}

// The share of the gap to close this frame: s per thirtieth of a second,
// compounded so that the pace is the same at any frame rate.
double closingFraction(float smoothing)
{
    // A smoothing of 0.5 closes half the gap per frame at 30 frames per second. At 60 it closes 1
    // - 0.5^0.5, about 0.29, and two such frames again leave half the gap.
    return 1.0 - std::pow(1.0 - static_cast<double>(smoothing), 30.0 / static_cast<double>(framesPerSecond));
}

void closeGap(float& value, float goal, double fraction)
{
    value = static_cast<float>(value + fraction * (goal - value));
}

DisplayObject* parentNodeOf(Object3D* node)
{
    // The flag guards the cast below: a node without it is treated as having no parent.
    if (node == nullptr || !(node->flags & Object3D::kDisplayNode))
        return nullptr;
    return static_cast<DisplayObject*>(node)->getParent();
}

void moveFollower(FollowItem& item, const Vec3& p)
{
    Object3D& f = *item.follower;
    if (item.smoothing < 1.0f) {
        const double k = closingFraction(item.smoothing);
        closeGap(f.x, p.x, k);
        closeGap(f.y, p.y, k);
        closeGap(f.z, p.z, k);
        // The coordinates were written straight into the fields and not through a setter, so the
        // transform flag is raised here.
        f.flags |= Object3D::kLocalTransform;
    } else {
        f.setPositionVector(p);
    }
}

void followScreen(FollowItem& item, Object3D* target)
{
    // Projects the target to the screen and adds the first two offsets after the projection, so
    // they are screen distances that do not shrink with depth. A missing camera, a target without
    // a parent or one outside the view limit ends at the parking position.
    Object3D& f = *item.follower;
    Camera* camera = layer3D != nullptr ? layer3D->getCamera() : nullptr;
    DisplayObject* targetParent = parentNodeOf(target);
    if (camera != nullptr && targetParent != nullptr) {
        // The target's position is in its parent's space, so it is the parent that converts it.
        const Vec3 g = targetParent->localToGlobal(target->getPosition());
        const Vec3 forward = camera->getForward();
        const Vec3 d{g.x - camera->position.x, g.y - camera->position.y, g.z - camera->position.z};
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // Dividing by the length turns the dot product into a cosine. A target exactly at the
        // camera would divide by zero; it gets -1, which fails the check below.
        const float dot =
            length > 0.0f ? (forward.x * d.x + forward.y * d.y + forward.z * d.z) / length : -1.0f;
        if (dot > kVisibleDot) {
            Vec2 s = camera->worldToScreen(g.x, g.y, g.z);
            s = Vec2{s.x + item.offsetX, s.y + item.offsetY};
            // This mode reads its smoothing from the third offset.
            if (item.offsetZ < 1.0f) {
                const double k = closingFraction(item.offsetZ);
                closeGap(f.x, s.x, k);
                closeGap(f.y, s.y, k);
                f.flags |= Object3D::kLocalTransform;
            } else {
                f.setPosition2D(s);
            }
            return;
        }
    }
    f.setPosition2D(Vec2{kParkedOffScreen, kParkedOffScreen});
}

void stepMode(FollowItem& item)
{
    if (item.follower == nullptr)
        return;
    Object3D& f = *item.follower;
    // A child's coordinates are already relative to its parent, so the base is zero when the
    // target is the follower's parent. With the target at (100, 0, 0) and an offset of (0, 5, 0),
    // a child goes to (0, 5, 0) and any other follower to (100, 5, 0).
    const bool parented = item.target != nullptr && item.target == parentNodeOf(&f);
    const Vec3 offset{item.offsetX, item.offsetY, item.offsetZ};
    // Null for a missing target as well as for one that is not an Object3D. Position, orbit and
    // rotation then leave the follower where it is, while screen mode parks it.
    auto* target3D = dynamic_cast<Object3D*>(item.target);
    switch (item.mode) {
    case FollowItem::kModePosition: {
        if (target3D == nullptr)
            return;
        const Vec3 t = parented ? Vec3{} : target3D->getPosition();
        moveFollower(item, Vec3{t.x + offset.x, t.y + offset.y, t.z + offset.z});
        return;
    }
    case FollowItem::kModeAttachmentPoint: {
        auto* model = dynamic_cast<Model*>(item.target);
        if (model == nullptr)
            return;
        // The offsets play no part in this mode.
        moveFollower(item, model->getAttachmentPointPosition(item.partName, !parented));
        return;
    }
    case FollowItem::kModeScreen:
        followScreen(item, target3D);
        return;
    case FollowItem::kModeOrbit: {
        if (target3D == nullptr)
            return;
        const Vec3 t = parented ? Vec3{} : target3D->getPosition();
        // At angle 0 the arm points along negative z: a radius of 10 puts the follower at z - 10
        // from the target, before the offset.
        Vec3 arm{0.0f, 0.0f, -item.radius};
        fastRotateVec3Y(arm, item.angle);
        moveFollower(item, Vec3{t.x + offset.x + arm.x, t.y + offset.y + arm.y, t.z + offset.z + arm.z});
        // Advances by a fixed step per call, not per second, and only after the current angle has
        // been used.
        item.angle += item.angleStep;
        return;
    }
    case FollowItem::kModeRotation: {
        if (target3D == nullptr)
            return;
        // In this mode the offsets are added to the target's angles, not to its position.
        const Vec3 r = parented ? Vec3{} : Vec3{target3D->rotationX, target3D->rotationY, target3D->rotationZ};
        const Vec3 p{r.x + offset.x, r.y + offset.y, r.z + offset.z};
        if (item.smoothing < 1.0f) {
            const double k = closingFraction(item.smoothing);
            closeGap(f.rotationX, p.x, k);
            closeGap(f.rotationY, p.y, k);
            closeGap(f.rotationZ, p.z, k);
            f.flags |= Object3D::kRotatedAll;
            appendRotationInvalidated(&f);
        } else {
            f.setRotationVector(p);
        }
        return;
    }
    default:
        return;
    }
}

void stopMatching(std::map<Object*, ItemList>& registry, Object* object, bool includeWaiting, bool releaseFollowers)
{
    auto found = registry.find(object);
    if (found == registry.end())
        return;
    const ItemList items = found->second;  // releasing a follower may stop more items
    for (FollowItem* item : items) {
        // Checked afresh for each item: if releasing a follower destroys it, the nested stop marks
        // its other items done, and they must not release it a second time.
        if (item->done || (!item->started && !includeWaiting))
            continue;
        if (releaseFollowers && item->releaseFollowerWithTarget && item->follower != nullptr) {
            Object3D* follower = item->follower;
            // Set before the release, which may come back here through stopFollowItemsOf and must
            // find this item already finished.
            item->done = true;
            follower->release(1);
            continue;
        }
        item->done = true;
    }
}

}  // namespace

void registerFollowListeners()
{
    if (listenerUsers++ > 0)
        return;
    addGlobalEventListener(kShutDownEvent, FunctorWrapper(&onShutDown));
    addGlobalEventListener(kBackgroundStartEvent, FunctorWrapper(&onBackgroundStart));
    addGlobalEventListener(kBackgroundEndEvent, FunctorWrapper(&onBackgroundEnd));
    addGlobalEventListener(kCleanUpEvent, FunctorWrapper(&onCleanUpEvent));
}

void unregisterFollowListeners()
{
    // The zero check keeps an unpaired removal from driving the count negative.
    if (listenerUsers == 0 || --listenerUsers > 0)
        return;
    removeGlobalEventListener(kShutDownEvent, FunctorWrapper(&onShutDown));
    removeGlobalEventListener(kBackgroundStartEvent, FunctorWrapper(&onBackgroundStart));
    removeGlobalEventListener(kBackgroundEndEvent, FunctorWrapper(&onBackgroundEnd));
    removeGlobalEventListener(kCleanUpEvent, FunctorWrapper(&onCleanUpEvent));
}

// The manager takes over the caller's reference and gives it up with release(1) in clean-up.
// Nothing checks for duplicates, so an item must be added only once. An item without a follower or
// target is accepted but cannot be stopped through the missing side.
void addFollowItem(FollowItem* item)
{
    if (item == nullptr)
        return;
    FollowState& state = followState();
    state.waiting.push_back(item);
    if (item->follower != nullptr)
        state.byFollower[item->follower].push_back(item);
    if (item->target != nullptr)
        state.byTarget[item->target].push_back(item);
}

void updateFollowItems()
{
    FollowState& state = followState();
    const float frameTime = frameSeconds;
    // Listeners of the delay event may add items: walk what is there now.
    const ItemList waiting = state.waiting;
    for (FollowItem* item : waiting) {
        if (item->done || item->paused)
            continue;
        // An item added with no delay starts here without sending the delay event. With a delay of
        // 0.05 and frames of 1/30 s, the second call brings it to about -0.017 and sends the
        // event, and the third call starts the item.
        if (item->delay <= 0.0f) {
            item->started = true;
            std::erase(state.waiting, item);
            state.running.push_back(item);
            continue;
        }
        item->delay -= frameTime;
        if (item->delay <= 0.0f)
            item->dispatchEvent(FollowItem::kDelayOverEvent);
    }
    // Copied after the waiting pass, so an item started above takes its first step in this same
    // call.
    const ItemList running = state.running;
    for (FollowItem* item : running) {
        if (item->done || item->paused)
            continue;
        item->elapsed += frameTime;
        // A duration of zero or less sets no time limit.
        if (item->duration > 0.0f && item->elapsed >= item->duration) {
            item->done = true;
            if (item->releaseFollowerWhenDone && item->follower != nullptr)
                item->follower->release(1);
        }
        stepMode(*item);
    }
}

void cleanUpFollowItems()
{
    // Finished items simply stay listed until a later call finds no functor running.
    if (backgroundCount.load() > 0)
        return;
    FollowState& state = followState();
    // Registries are cleared for both lists first, so the items already done are out of them
    // before release(1) can run other code.
    for (ItemList* list : {&state.running, &state.waiting}) {
        const ItemList items = *list;
        for (FollowItem* item : items) {
            if (!item->done)
                continue;
            eraseFrom(state.byFollower, item->follower, item);
            eraseFrom(state.byTarget, item->target, item);
        }
    }
    for (ItemList* list : {&state.running, &state.waiting}) {
        const ItemList items = *list;
        for (FollowItem* item : items) {
            if (!item->done)
                continue;
            // Taken off the list before the release, so the list does not keep a pointer to an
            // item that may be gone.
            std::erase(*list, item);
            item->release(1);
        }
    }
}

void stopFollowItemsOfFollower(Object* object, bool includeWaiting)
{
    // The follower is the object whose items are being stopped, so it is never released from this
    // side.
    stopMatching(followState().byFollower, object, includeWaiting, false);
}

void stopFollowItemsOfTarget(Object* object, bool includeWaiting)
{
    stopMatching(followState().byTarget, object, includeWaiting, true);
}

void stopFollowItemsOf(Object* object)
{
    if (object == nullptr)
        return;
    // Waiting items are included: an item still in its delay must not start later with an object
    // that is gone.
    stopFollowItemsOfFollower(object, true);
    stopFollowItemsOfTarget(object, true);
}

void stopAllFollowItems()
{
    FollowState& state = followState();
    // Setting the flag changes neither list, so no copies are needed here.
    for (FollowItem* item : state.running)
        item->done = true;
    for (FollowItem* item : state.waiting)
        item->done = true;
}

int followItemsWaiting()
{
    // Finished items count too until clean-up removes them.
    return static_cast<int>(followState().waiting.size());
}

int followItemsRunning()
{
    return static_cast<int>(followState().running.size());
}
