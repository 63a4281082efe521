/*
 * Implements the scene-graph node: tree edits, inherited state, transforms, picking, input,
 * textures, frame animation and drawing. Two linked lists are threaded through the tree: the
 * display list holds a subtree as one unbroken parent-first run, the render list only the nodes
 * that pass the visibility rule, and each node remembers the last entry of its own run. Tree edits
 * must keep both lists and those end pointers right. Setters queue work on invalidation lists,
 * validateInvalidatedObjects settles it, and cullAndRender then computes the world matrix and
 * draws. Occluder slots, invalidation lists and the list of all nodes are shared by the whole
 * program.
 */
#include "velmar/engine/scene/DisplayObject.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>

#include "velmar/engine/core/ErrorLog.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/core/ScheduledCallManager.h"
#include "velmar/engine/graphics/GL2ESGraphicsDriver.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/Shader.h"
#include "velmar/engine/graphics/GraphicsMatrices.h"
#include "velmar/engine/render/Geometry.h"
#include "velmar/engine/render/IndexBuffer.h"
#include "velmar/engine/render/RenderData.h"
#include "velmar/engine/render/RenderQueue.h"
#include "velmar/engine/render/VertexAttributeArray.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/FrameAnimationFreeze.h"
#include "velmar/engine/scene/Layer.h"
#include "velmar/engine/scene/Light.h"
#include "velmar/engine/text/StringHelpers.h"
#include "velmar/io/SoundHooks.h"
#include "velmar/io/images/TextureCache.h"
#include "velmar/io/images/TextureData.h"
#include "velmar/io/images/TextureFrame.h"

// constinit makes these lists usable before any dynamic initialisation, so a node built by a
// static constructor can already append itself.
constinit IntrusiveList<DisplayObject> DisplayObject::dimensionsInvalidatedList(
    &DisplayObject::dimensionsInvalidatedListObject);
constinit IntrusiveList<DisplayObject> DisplayObject::billboardObjects(&DisplayObject::billboardListObject);
constinit IntrusiveList<DisplayObject> DisplayObject::allDisplayObjects(&DisplayObject::allDisplayObjectsListObject);

namespace {

constexpr int32_t kFrameStartEvent = 17;
constexpr int32_t kFrameFinishedEvent = 18;
// Frame numbers count at this rate whatever the display rate is.
constexpr float kAnimationFramesPerSecond = 30.0f;

// Pairs beginIteration and endIteration over a child list.
template <class C>
class IterationScope {
public:
    explicit IterationScope(SafeIterable<C>& iterable) : iterable(iterable), items(iterable.beginIteration()) {}
    // Ending the iteration in the destructor covers the early returns inside the loops, such as
    // those in hitTestPoint and passToChildren.
    ~IterationScope() { iterable.endIteration(); }
    IterationScope(const IterationScope&) = delete;
    IterationScope& operator=(const IterationScope&) = delete;
    C& get() { return items; }

private:
    SafeIterable<C>& iterable;
    C& items;
};

// Saturates instead of wrapping: 40000 becomes 32767.
int16_t toInt16(int32_t value)
{
    return static_cast<int16_t>(std::clamp<int32_t>(value, INT16_MIN, INT16_MAX));
}

Vec3 rotateByMatrix(const Matrix3& m, const Vec3& v)
{
    return Vec3{m.m[0] * v.x + m.m[3] * v.y + m.m[6] * v.z, m.m[1] * v.x + m.m[4] * v.y + m.m[7] * v.z,
                m.m[2] * v.x + m.m[5] * v.y + m.m[8] * v.z};
}

// Multiplies by the transpose, which undoes rotateByMatrix for a pure rotation without computing
// an inverse.
Vec3 rotateTransposed(const Matrix3& m, const Vec3& v)
{
    return Vec3{m.m[0] * v.x + m.m[1] * v.y + m.m[2] * v.z, m.m[3] * v.x + m.m[4] * v.y + m.m[5] * v.z,
                m.m[6] * v.x + m.m[7] * v.y + m.m[8] * v.z};
}

// Column-major 3x3 product a * b.
void multiply3(float* out, const float* a, const float* b)
{
    // The product is built in a local array so that out may be the same memory as a or b.
    float result[9];
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            result[c * 3 + r] = a[r] * b[c * 3] + a[3 + r] * b[c * 3 + 1] + a[6 + r] * b[c * 3 + 2];
    std::copy(result, result + 9, out);
}

Vec3 transform3(const float* m, const Vec3& v)
{
    return Vec3{m[0] * v.x + m[3] * v.y + m[6] * v.z, m[1] * v.x + m[4] * v.y + m[7] * v.z,
                m[2] * v.x + m[5] * v.y + m[8] * v.z};
}

void writeWorld(Matrix4& world, const float* w, const Vec3& translation)
{
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r)
            world.m[c * 4 + r] = w[c * 3 + r];
        world.m[c * 4 + 3] = 0.0f;
    }
    world.m[12] = translation.x;
    world.m[13] = translation.y;
    world.m[14] = translation.z;
    world.m[15] = 1.0f;
}

// Position in this table is the occluder's slot; its render tag is the slot plus one. A null entry
// is free.
DisplayObject* occluderTable[DisplayObject::kOccluderSlots] = {};

}  // namespace

// All category bits except bit 0 are excluded, so with this mask selectLights takes only lights
// that have bit 0 in their categories.
uint32_t defaultLightExclusionMask = ~1u;

// ---- invalidation lists -------------------------------------------------------

void appendDimensionsInvalidated(DisplayObject* node)
{
    DisplayObject::dimensionsInvalidatedList.append(node);
}

void appendBillboard(DisplayObject* node)
{
    DisplayObject::billboardObjects.append(node);
}

void appendToAllDisplayObjects(DisplayObject* node)
{
    DisplayObject::allDisplayObjects.append(node);
}

void removeDimensionsInvalidated(DisplayObject* node)
{
    DisplayObject::dimensionsInvalidatedList.remove(node);
}

void removeBillboard(DisplayObject* node)
{
    DisplayObject::billboardObjects.remove(node);
}

void removeFromAllDisplayObjects(DisplayObject* node)
{
    DisplayObject::allDisplayObjects.remove(node);
}

void DisplayObject::validateInvalidatedObjects()
{
    // Entries are taken from the front after their handlers ran, so entries
    // appended meanwhile are handled in this same pass.
    while (Object3D* entry = cumulativeInvalidatedList.getFirst()) {
        // Only entries carrying this flag are DisplayObjects, which makes the cast valid; other
        // Object3D entries are just dropped from the list.
        if (entry->flags & kDisplayNode) {
            DisplayObject* node = static_cast<DisplayObject*>(entry);
            DisplayObject* end = node->displayListLast;
            // The display list runs parents first, and updateCumulativeState multiplies by the
            // parent's worldScale and worldAlpha, so each child finds finished values. The run
            // ends at the node's own last entry, since the list goes on with nodes outside the
            // subtree.
            for (DisplayObject* n = node; n; n = n->displayListNext) {
                n->updateCumulativeState();
                if (n == end)
                    break;
            }
        }
        cumulativeInvalidatedList.remove(entry);
    }
    while (Object3D* entry = rotationInvalidatedObjects.getFirst()) {
        entry->updateRotationMatrix();
        rotationInvalidatedObjects.remove(entry);
    }
    while (DisplayObject* entry = dimensionsInvalidatedList.getFirst()) {
        entry->onDimensionsChanged();
        dimensionsInvalidatedList.remove(entry);
    }
    // Billboards stay in their list and are recomputed on each pass, because the camera can turn
    // without the node being invalidated. The successor is read before the call.
    for (DisplayObject* node = billboardObjects.getFirst(); node;) {
        DisplayObject* next = billboardObjects.getNext(node);
        node->updateRotationMatrix();
        node = next;
    }
}

// ---- lifecycle ------------------------------------------------------------------

DisplayObject::DisplayObject() : texture(emptyTexture())
{
    className = "DisplayObject";
    // validateInvalidatedObjects relies on this flag before it casts an entry of the shared
    // invalidation list to DisplayObject.
    flags |= kDisplayNode;
    appendToAllDisplayObjects(this);
}

DisplayObject::~DisplayObject()
{
    // Callers normally detach first (release does); a node deleted while still
    // held must not leave its parent pointing at freed memory.
    if (parent)
        parent->removeChild(this);
    // The links of these lists live inside the node, so it has to leave them before its memory
    // goes.
    removeRotationInvalidated(this);
    removeCumulativeInvalidated(this);
    removeDimensionsInvalidated(this);
    removeFromAllDisplayObjects(this);
    removeBillboard(this);
    // With both flags off, updateGraphicsListeners wants no shadow events and unregisters the
    // listeners that are still in place.
    castsShadows = false;
    receivesShadows = false;
    DisplayObject::updateGraphicsListeners();
    if (updatesRegistered)
        DisplayObject::stopAnimationUpdates();
    DisplayObject::removeTexture();
    // The children are detached and handed to releaseLater, not deleted here.
    DisplayObject::removeAndReleaseAllChildren();
    childList.clear();
    // The render data given to addRenderData belongs to the node and ends with it.
    for (RenderData* data : renderDataList)
        delete data;
    renderDataList.clear();
    mainRenderData = nullptr;
    removeFromObscuredList();
    // Whatever became of the graphics object, the slot must not outlive the node.
    if (isOccluder)
        dropOccluderRole();
}

void DisplayObject::release(int releaseFlags)
{
    // Detaching first takes the subtree out of the parent's display and render lists before the
    // base class carries on with the release.
    if (parent)
        parent->removeChild(this);
    Object3D::release(releaseFlags);
}

// ---- tree -------------------------------------------------------------------------

const std::vector<DisplayObject*>& DisplayObject::getChildList()
{
    // The child list is created on first demand. That is why the const readers test peek() for
    // null and treat null as no children.
    if (!childList.peek())
        childList.getWritable();
    return *childList.peek();
}

bool DisplayObject::hasChildren() const
{
    const ChildList* list = childList.peek();
    return list && !list->empty();
}

int32_t DisplayObject::getNumChildren() const
{
    const ChildList* list = childList.peek();
    return list ? static_cast<int32_t>(list->size()) : 0;
}

DisplayObject* DisplayObject::getChildAt(int32_t index) const
{
    const ChildList* list = childList.peek();
    if (!list || index < 0 || index >= static_cast<int32_t>(list->size()))
        return nullptr;
    return (*list)[static_cast<size_t>(index)];
}

DisplayObject* DisplayObject::getChildByName(const std::string& childName) const
{
    const ChildList* list = childList.peek();
    if (!list)
        return nullptr;
    for (DisplayObject* child : *list)
        if (child->name == childName)
            return child;
    return nullptr;
}

int32_t DisplayObject::getChildIndex(const DisplayObject* child) const
{
    const ChildList* list = childList.peek();
    if (!list)
        return -1;
    auto it = std::find(list->begin(), list->end(), child);
    return it == list->end() ? -1 : static_cast<int32_t>(it - list->begin());
}

bool DisplayObject::containsChild(const DisplayObject* child) const
{
    return getChildIndex(child) >= 0;
}

// Walks upwards from this node, so it answers whether the argument is this node or lies above it.
// addChild and addChildAt use it to refuse an edit that would close a cycle.
bool DisplayObject::isSelfOrAncestor(const DisplayObject* child) const
{
    for (const DisplayObject* a = this; a; a = a->parent)
        if (a == child)
            return true;
    return false;
}

void DisplayObject::setParent(DisplayObject* newParent)
{
    parent = newParent;
}

void DisplayObject::removeFromChildList(DisplayObject* child)
{
    ChildList& list = childList.getWritable();
    list.erase(std::remove(list.begin(), list.end(), child), list.end());
}

// Appends a child, first taking it from a former parent. A null, released or already attached
// child comes back unchanged, so adding a child again does not move it to the end.
DisplayObject* DisplayObject::addChild(DisplayObject* child)
{
    if (!child || child->isReleased() || child->parent == this)
        return child;
    if (isSelfOrAncestor(child)) {
        logError(__FILE__, __func__, __LINE__, "a node cannot hold itself or its own ancestor");
        return child;
    }
    if (child->parent)
        child->parent->removeChild(child);
    // The order matters. linkIntoRenderList reads the child's parent and walks the display list up
    // to the child, so both must be in place before it runs. updateInheritedState comes last
    // because it walks the subtree and reads the new parent's layer, clip and draw order.
    child->setParent(this);
    childList.getWritable().push_back(child);
    appendSubtreeToDisplayList(this, child);
    linkIntoRenderList(child);
    child->updateInheritedState();
    return child;
}

// Inserts before an existing sibling, so index must be below the current child count. The sibling
// that follows still ends the parent's run, which is why no ancestor's displayListLast changes
// here, unlike in appendSubtreeToDisplayList. With children A and B and index 1, the subtree goes
// after the last node below A.
void DisplayObject::insertChildAt(DisplayObject* child, int32_t index)
{
    ChildList& list = childList.getWritable();
    // The subtree goes right after the previous sibling's subtree (or this node).
    DisplayObject* before = index == 0 ? this : list[static_cast<size_t>(index) - 1]->displayListLast;
    list.insert(list.begin() + index, child);
    spliceSubtreeAfter(before, child);
    flags |= kHasDescendants;
}

DisplayObject* DisplayObject::addChildAt(DisplayObject* child, int32_t index)
{
    if (!child || child->isReleased())
        return child;
    // A child that is already here is only reordered; it keeps its inherited state.
    if (child->parent == this) {
        setChildIndex(child, index);
        return child;
    }
    // Callers do not pass negative indices; they insert first rather than
    // reaching outside the list.
    if (index < 0)
        index = 0;
    // Appending moves the end of the parent's run, which insertChildAt does not handle, so
    // addChild takes over.
    if (index >= getNumChildren())
        return addChild(child);
    if (isSelfOrAncestor(child)) {
        logError(__FILE__, __func__, __LINE__, "a node cannot hold itself or its own ancestor");
        return child;
    }
    if (child->parent)
        child->parent->removeChild(child);
    insertChildAt(child, index);
    child->setParent(this);
    linkIntoRenderList(child);
    child->updateInheritedState();
    return child;
}

// Moves a child to an index counted in the list without it. With A, B and C, moving A to 1 gives
// B, A, C, and moving it to 2 finds only two children left and appends, giving B, C, A. Indices
// outside the list are clamped. Layer, clip and colour depend on the parent alone and need no
// update.
void DisplayObject::setChildIndex(DisplayObject* child, int32_t index)
{
    if (!child || child->parent != this)
        return;
    int32_t count = getNumChildren();
    index = std::clamp(index, 0, count - 1);
    unlinkFromRenderList(child);
    removeFromChildList(child);
    removeSubtreeFromDisplayList(this, child);
    if (index >= getNumChildren()) {
        childList.getWritable().push_back(child);
        appendSubtreeToDisplayList(this, child);
    } else {
        insertChildAt(child, index);
    }
    linkIntoRenderList(child);
}

void DisplayObject::removeChild(DisplayObject* child)
{
    if (!child || child->parent != this)
        return;
    // Both list removals shorten the runs of the ancestors and so need the old parent; the child's
    // parent pointer is cleared only after them. updateInheritedState then runs with no parent and
    // takes the layer and the inherited draw order away from the subtree.
    unlinkFromRenderList(child);
    removeSubtreeFromDisplayList(this, child);
    removeFromChildList(child);
    child->setParent(nullptr);
    child->updateInheritedState();
}

DisplayObject* DisplayObject::removeChildAt(int32_t index)
{
    DisplayObject* child = getChildAt(index);
    if (child)
        removeChild(child);
    return child;
}

void DisplayObject::removeFromParent()
{
    if (parent)
        parent->removeChild(this);
}

void DisplayObject::removeChildAndRelease(DisplayObject* child)
{
    removeChild(child);
    releaseLater(child);
}

void DisplayObject::removeAllChildren()
{
    detachAllChildren(false);
}

void DisplayObject::removeAndReleaseAllChildren()
{
    detachAllChildren(true);
}

// Cuts the whole child range out of both lists in one step instead of removing child by child.
// Afterwards each former child is the head of its own closed lists, as a node without a parent is
// expected to be.
void DisplayObject::detachAllChildren(bool releaseThem)
{
    if (!hasChildren())
        return;
    // Cut this node's render sublist after itself; ancestors that ended where it
    // ended now end here.
    DisplayObject* oldRenderLast = renderListLast;
    if (oldRenderLast != this) {
        DisplayObject* after = oldRenderLast->renderListNext;
        renderListNext = after;
        if (after)
            after->renderListPrevious = this;
        // An ancestor whose run went on past this subtree keeps its end, and so do the ancestors
        // above it, so the climb stops there.
        for (DisplayObject* a = this; a && a->renderListLast == oldRenderLast; a = a->parent)
            a->renderListLast = this;
    }
    DisplayObject* oldDisplayLast = displayListLast;
    if (oldDisplayLast != this) {
        DisplayObject* after = oldDisplayLast->displayListNext;
        displayListNext = after;
        if (after)
            after->displayListPrevious = this;
        for (DisplayObject* a = this; a && a->displayListLast == oldDisplayLast; a = a->parent)
            a->displayListLast = this;
    }
    flags &= ~kHasDescendants;

    // The loop works on a copy, because the real list must already be empty when the children
    // update their state or are released.
    ChildList children = *childList.peek();
    childList.getWritable().clear();
    for (DisplayObject* child : children) {
        // Each former child keeps its own subtree as a closed chain.
        child->displayListPrevious = nullptr;
        // displayListLast of a child still marks the end of its own subtree, so this cuts the
        // chain towards the next sibling.
        child->displayListLast->displayListNext = nullptr;
        child->renderListPrevious = nullptr;
        child->renderListLast->renderListNext = nullptr;
        child->setParent(nullptr);
        child->updateInheritedState();
        if (releaseThem)
            releaseLater(child);
    }
}

// ---- display and render lists -----------------------------------------------------

void DisplayObject::spliceSubtreeAfter(DisplayObject* before, DisplayObject* node)
{
    // Links the run from node to its last entry in after before, and joins the rest behind it. It
    // does not touch displayListLast of any ancestor; a caller that adds at the end of a run has
    // to do that.
    DisplayObject* after = before->displayListNext;
    DisplayObject* nodeLast = node->displayListLast;
    before->displayListNext = node;
    node->displayListPrevious = before;
    nodeLast->displayListNext = after;
    if (after)
        after->displayListPrevious = nodeLast;
}

// Adds the subtree after the parent's last entry and moves the end pointer of each ancestor that
// ended at the same place. If root and A both end at A, adding B below A makes both end at B. The
// old end must be read before the splice.
void DisplayObject::appendSubtreeToDisplayList(DisplayObject* parent, DisplayObject* node)
{
    DisplayObject* oldLast = parent->displayListLast;
    DisplayObject* nodeLast = node->displayListLast;
    spliceSubtreeAfter(oldLast, node);
    for (DisplayObject* a = parent; a && a->displayListLast == oldLast; a = a->parent)
        a->displayListLast = nodeLast;
    parent->flags |= kHasDescendants;
}

void DisplayObject::removeSubtreeFromDisplayList(DisplayObject* parent, DisplayObject* node)
{
    DisplayObject* previous = node->displayListPrevious;
    // No predecessor means that the node is the head of its own list and not linked anywhere.
    if (!previous)
        return;
    DisplayObject* nodeLast = node->displayListLast;
    DisplayObject* after = nodeLast->displayListNext;
    previous->displayListNext = after;
    if (after)
        after->displayListPrevious = previous;
    node->displayListPrevious = nullptr;
    nodeLast->displayListNext = nullptr;
    // Ancestors that ended with this subtree now end at the entry before it. If that is the parent
    // itself, it has no descendants left and loses the flag that updateWorldTransform reads.
    for (DisplayObject* a = parent; a && a->displayListLast == nodeLast; a = a->parent)
        a->displayListLast = previous;
    if (parent->displayListLast == parent)
        parent->flags &= ~kHasDescendants;
}

// Links a node with its whole render run behind the right predecessor, provided the node is a
// member, has a parent and is not linked yet. It also works below a hidden parent: the run is then
// kept ready under that parent and enters the main list when the parent itself is linked.
void DisplayObject::linkIntoRenderList(DisplayObject* node)
{
    DisplayObject* parent = node->parent;
    if (!(node->flags & kInRenderList) || !parent || node->renderListPrevious)
        return;
    // The predecessor is the last member before the node inside the parent's
    // subtree; a non-member is skipped together with its subtree.
    DisplayObject* predecessor = parent;
    for (DisplayObject* n = parent->displayListNext; n && n != node;) {
        if (n->flags & kInRenderList) {
            predecessor = n;
            n = n->displayListNext;
        } else {
            n = n->displayListLast->displayListNext;
        }
    }
    // This end is taken before any link changes, because the loop at the bottom recognises by it
    // which ancestors ended at the same entry.
    DisplayObject* oldParentLast = parent->renderListLast;
    DisplayObject* after = predecessor->renderListNext;
    DisplayObject* nodeLast = node->renderListLast;
    predecessor->renderListNext = node;
    node->renderListPrevious = predecessor;
    nodeLast->renderListNext = after;
    if (after)
        after->renderListPrevious = nodeLast;
    if (predecessor != oldParentLast)
        return;  // followed by a node of the parent's own sublist
    parent->renderListLast = nodeLast;
    // The climb goes on only through nodes that are members. The run of a hidden ancestor is not
    // part of the runs above it, so their ends stay as they are.
    for (DisplayObject* a = parent; (a->flags & kInRenderList) && a->parent && a->parent->renderListLast == oldParentLast;
         a = a->parent)
        a->parent->renderListLast = nodeLast;
}

// Takes the node and its run out as one piece. The run stays linked internally, so showing the
// node again brings back the members below it without visiting them. Without a render predecessor
// the node is not linked and nothing happens.
void DisplayObject::unlinkFromRenderList(DisplayObject* node)
{
    DisplayObject* previous = node->renderListPrevious;
    if (!previous)
        return;
    DisplayObject* nodeLast = node->renderListLast;
    DisplayObject* after = nodeLast->renderListNext;
    for (DisplayObject* a = node->parent; a && a->renderListLast == nodeLast; a = a->parent)
        a->renderListLast = previous;
    previous->renderListNext = after;
    if (after)
        after->renderListPrevious = previous;
    node->renderListPrevious = nullptr;
    nodeLast->renderListNext = nullptr;
}

// Looks at the node's own state only. Descendants of a node that fails need no test, because their
// runs hang below a node that is itself not linked. A clip width of -1 means that nothing is left
// of the clip area; worldScale is 0 when one axis is scaled to almost nothing.
bool DisplayObject::passesRenderListRule() const
{
    return visibleCount >= 1 && alphaByte != 0 && std::fabs(worldScale) >= 0.0001f && effectiveClipRect[2] != -1 &&
           !(cullMode == 2 && cullGroup) && !(isOccluder && occluderHidesSelf);
}

void DisplayObject::updateRenderListMembership()
{
    bool should = passesRenderListRule();
    bool is = (flags & kInRenderList) != 0;
    if (should == is)
        return;
    if (should) {
        // The flag goes up before linking because linkIntoRenderList refuses nodes without it.
        flags |= kInRenderList;
        linkIntoRenderList(this);
    } else {
        unlinkFromRenderList(this);
        flags &= ~kInRenderList;
    }
}

// ---- visibility, colour and inherited state ---------------------------------------

void DisplayObject::setVisible(int32_t count)
{
    if (count == visibleCount)
        return;
    visibleCount = count;
    updateRenderListMembership();
}

// Visibility is a counter, so nested hide and show requests balance: after two popVisible calls
// from 1 the count is -1, and two pushVisible calls are needed to get back. Only the step from 0
// to 1 can make the node a member again, so only that step runs the check.
void DisplayObject::pushVisible()
{
    if (visibleCount++ == 0)
        updateRenderListMembership();
}

void DisplayObject::popVisible()
{
    // At count 0 the rule fails whatever the other conditions say, so the node is unlinked without
    // evaluating them.
    if (--visibleCount == 0 && (flags & kInRenderList)) {
        unlinkFromRenderList(this);
        flags &= ~kInRenderList;
    }
}

int32_t DisplayObject::getColor() const
{
    return color;
}

void DisplayObject::setColorRGB(uint8_t red, uint8_t green, uint8_t blue, float newAlpha)
{
    setColor((int32_t(red) << 16) | (int32_t(green) << 8) | int32_t(blue), newAlpha);
}

void DisplayObject::setColor(int32_t rgb, float newAlpha)
{
    color = rgb & 0xFFFFFF;
    // A negative alpha changes the colour alone. Only alpha feeds the cumulative state, so a pure
    // colour change queues nothing.
    if (newAlpha >= 0.0f) {
        alpha = newAlpha;
        appendCumulativeInvalidated(this);
    }
}

// Derives worldScale, worldAlpha and alphaByte from the node's own values and the parent's, which
// must be up to date already. worldScale is the largest absolute axis scale times the parent's, a
// bound that suits radii: scales 2, 3 and 1 under a parent of 0.5 give 1.5.
void DisplayObject::updateCumulativeState()
{
    float ax = std::fabs(scaleX), ay = std::fabs(scaleY), az = std::fabs(scaleZ);
    // One vanishing axis makes the node flat, so the whole scale becomes 0, and the render list
    // rule then drops it.
    if (std::min({ax, ay, az}) < 0.0001f) {
        worldScale = 0.0f;
        boundsScale = 0.0f;
    } else {
        double parentScale = parent ? parent->worldScale : 1.0;
        worldScale = static_cast<float>(static_cast<double>(std::max({ax, ay, az})) * parentScale);
        boundsScale = worldScale;
    }
    worldAlpha = parent ? alpha * parent->worldAlpha : alpha;
    float scaled = worldAlpha * 255.0f;
    int32_t value = 0;
    if (scaled >= 256.0f)
        value = 255;
    else if (scaled > 0.0f)  // NaN and negatives give 0
        value = static_cast<int32_t>(scaled);
    // Values near the ends snap to them, so almost invisible nodes leave the render list and
    // almost opaque ones count as opaque. An alpha of 0.01 gives 2 and then 0; 0.99 gives 252 and
    // then 255.
    if (value < 4)
        value = 0;
    else if (value > 251)
        value = 255;
    alphaByte = static_cast<uint8_t>(value);
    updateRenderListMembership();
}

// Gives the node its layer and its depth in the tree, one more than the parent's. An unchanged
// layer needs only the depth. The hook onLayerChanged runs after layer is set but before the 3D
// flag and the draw distance follow, so an override still sees the old flag.
void DisplayObject::setLayer(Layer* newLayer)
{
    int32_t newDepth = parent ? parent->depthInTree + 1 : 0;
    if (newLayer == layer) {
        depthInTree = newDepth;
        return;
    }
    depthInTree = newDepth;
    layer = newLayer;
    onLayerChanged(newLayer);
    if (newLayer) {
        uint32_t before = flags & kIn3DLayer;
        flags = (flags & ~kIn3DLayer) | (newLayer->flags & kIn3DLayer);
        if (before != (flags & kIn3DLayer))
            onLayerModeChanged();
        // A distance set through setDrawDistance survives a change of layer.
        if (!drawDistanceOverridden && newLayer->getCamera())
            drawDistance = fogApplies() ? newLayer->getCamera()->getFogDistance()
                                        : newLayer->getCamera()->getFarDistance();
    }
    // A queue chosen in the old layer belongs to that layer.
    for (RenderData* data : renderDataList)
        data->clearCachedQueue();
}

// Combines the node's own requests with what the parent inherited and copies the result to the
// render data. The parent's fields must be final, so the callers walk the display list, which has
// parents first.
void DisplayObject::applyInheritedDrawOrder()
{
    inheritedDrawOnTop = (parent && parent->inheritedDrawOnTop) || ownDrawOnTop;
    inheritedDrawAtBottom = (parent && parent->inheritedDrawAtBottom) || ownDrawAtBottom;
    for (RenderData* data : renderDataList) {
        if (inheritedDrawOnTop)
            data->setQueueFlags(RenderData::kQueueOnTop);
        else
            data->clearQueueFlags(RenderData::kQueueOnTop);
        if (inheritedDrawAtBottom)
            data->setQueueFlags(RenderData::kQueueBottom);
        else
            data->clearQueueFlags(RenderData::kQueueBottom);
    }
}

void DisplayObject::updateInheritedState()
{
    // Below an ancestor culled for good as a group the whole subtree is too.
    bool groupCulled = false;
    // The climb continues only through ancestors that are culled for good; the first one that is
    // not shows that no group above can hide this node permanently.
    for (const DisplayObject* a = parent; a && a->cullValidUntil == kCullForever && a->culled; a = a->parent) {
        if (a->cullGroup) {
            groupCulled = true;
            break;
        }
    }
    // Outside such a group the subtree goes back to what its own cull modes ask for, undoing marks
    // left by a former parent.
    if (!groupCulled)
        resetCullState();
    Layer* newLayer = parent ? parent->layer : nullptr;
    DisplayObject* end = displayListLast;
    // Parents come first, which updateClipRect and applyInheritedDrawOrder need, as both read the
    // parent's result. One layer, taken from the new parent, serves the whole subtree.
    for (DisplayObject* n = this; n; n = n->displayListNext) {
        n->applyInheritedDrawOrder();
        n->setLayer(newLayer);
        n->updateClipRect();
        if (groupCulled) {
            n->cullValidUntil = kCullForever;
            n->culled = true;
        }
        if (n == end)
            break;
    }
    // Scale and alpha are left to the next validation pass. A node without a parent is taken off
    // that list, since it is not on display.
    if (parent)
        appendCumulativeInvalidated(this);
    else
        removeCumulativeInvalidated(this);
}

void DisplayObject::updateDrawOrderFlags()
{
    DisplayObject* end = displayListLast;
    for (DisplayObject* n = this; n; n = n->displayListNext) {
        n->applyInheritedDrawOrder();
        if (n == end)
            break;
    }
}

void DisplayObject::onLayerChanged(Layer*)
{
}

void DisplayObject::onDimensionsChanged()
{
}

void DisplayObject::setUserObject(int32_t value)
{
    userValue = value;
}

void DisplayObject::setMarked(bool on)
{
    marked = on;
}

bool DisplayObject::isMarked() const
{
    return marked;
}

void DisplayObject::setLinkedObject(int32_t id)
{
    linkedId = id;
}

// ---- transforms ---------------------------------------------------------------------

void DisplayObject::setRegistrationAlignment(int32_t alignX, int32_t alignY, int32_t alignZ)
{
    // Places the registration point by the current width, height and depth. y grows upwards, so
    // top is the full height and bottom is 0. An alignment value that matches none of the
    // constants leaves that axis alone.
    if (alignX == kAlignLeft)
        setRegistrationX(0.0f);
    else if (alignX == kAlignRight)
        setRegistrationX(width);
    else if (alignX == kAlignCentre)
        setRegistrationX(width * 0.5f);
    if (alignY == kAlignTop)
        setRegistrationY(height);
    else if (alignY == kAlignBottom)
        setRegistrationY(0.0f);
    else if (alignY == kAlignCentre)
        setRegistrationY(height * 0.5f);
    if (alignZ == kAlignNear)
        setRegistrationZ(0.0f);
    else if (alignZ == kAlignFar)
        setRegistrationZ(depth);
    else if (alignZ == kAlignCentre)
        setRegistrationZ(depth * 0.5f);
}

void DisplayObject::lookAt(float tx, float ty, float tz)
{
    Vec3 from{x, y, z};
    // The node's position is in its parent's space, and the target is global, so the start point
    // is converted first.
    if (parent)
        from = parent->localToGlobal(from, true);
    lookAtFrom(from.x, from.y, from.z, tx, ty, tz);
    // The aiming step works with global angles, so the ancestors' angles are taken off axis by
    // axis. A yaw of 90 under parents that add up to 30 leaves 60 for this node.
    float sumX = 0.0f, sumY = 0.0f, sumZ = 0.0f;
    for (const DisplayObject* a = parent; a; a = a->parent) {
        sumX += a->rotationX;
        sumY += a->rotationY;
        sumZ += a->rotationZ;
    }
    rotationX -= sumX;
    rotationY -= sumY;
    rotationZ -= sumZ;
    flags |= kRotatedAll;
    appendRotationInvalidated(this);
}

bool DisplayObject::getCameraRotation(float&, float&) const
{
    return false;
}

// Turns the node against its ancestors so that it ends up with the camera's angles. It returns
// false only when there is no layer; a layer without a camera rotation counts as handled and
// leaves the angles as they are. The sum stops before the layer: camera 40 and ancestors 10 give
// 30. In the Y-only mode the X angle stays the node's own.
bool DisplayObject::applyBillboardAngles()
{
    if (!layer)
        return false;
    float cameraX = 0.0f, cameraY = 0.0f;
    if (!static_cast<const DisplayObject*>(layer)->getCameraRotation(cameraX, cameraY))
        return true;
    float sumX = 0.0f, sumY = 0.0f;
    for (const DisplayObject* a = parent; a && a != layer; a = a->parent) {
        sumX += a->rotationX;
        sumY += a->rotationY;
    }
    rotationY = cameraY - sumY;
    flags |= kRotationYChanged;
    if (!(flags & kBillboardYOnly)) {
        rotationX = cameraX - sumX;
        flags |= kRotationXChanged;
    }
    return true;
}

// Computes the world matrix from the parent's, and also childZeroPoint, the world position of the
// origin that the node's children use. Parents must therefore be done first, which holds when
// nodes are visited in list order. A node without a parent keeps the matrix it has. The three
// branches cover a node with its own transform, one that passes the parent's frame through, and
// one where neither exists.
void DisplayObject::updateWorldTransform()
{
    const DisplayObject* p = parent;
    if (!p)
        return;
    float frame[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    Vec3 zero;
    // Without this flag the parent contributes the identity, so frame and zero keep their starting
    // values.
    if (p->flags & kChildFrame) {
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
                frame[c * 3 + r] = p->world.m[c * 4 + r] * p->childScale;
        zero = p->childZeroPoint;
    }
    float w[9];
    Vec3 translation;
    if (flags & kLocalTransform) {
        float rs[9];
        const float scales[3] = {scaleX, scaleY, scaleZ};
        // Scaling the columns of the rotation applies the scale before the rotation.
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
                rs[c * 3 + r] = rotation.m[c * 3 + r] * scales[c];
        multiply3(w, frame, rs);
        for (float& e : w)
            e *= meshScale;
        Vec3 offset = transform3(frame, Vec3{x, y, z});
        Vec3 t{zero.x + offset.x, zero.y + offset.y, zero.z + offset.z};
        translation = t;
        // The registration point is moved to the node's position: its offset goes through the same
        // matrix as the mesh, so it turns and scales with the node.
        if (flags & kRegistrationInUse) {
            Vec3 shift = transform3(
                w, Vec3{childScale * registrationX, childScale * registrationY, childScale * registrationZ});
            translation = Vec3{t.x - shift.x, t.y - shift.y, t.z - shift.z};
        }
        // Display nodes with descendants hand on the shifted corner, so children are placed
        // relative to it. Otherwise the unshifted position is stored. The mesh offset below is
        // added to translation afterwards and does not reach the children.
        childZeroPoint = ((flags & kHasDescendants) && (flags & kDisplayNode)) ? translation : t;
        if (flags & kMeshScaleInUse) {
            Vec3 shift = transform3(w, Vec3{meshOffset, meshOffset, meshOffset});
            translation = Vec3{translation.x + shift.x, translation.y + shift.y, translation.z + shift.z};
        }
        flags |= kChildFrame;
    } else if (p->flags & kChildFrame) {
        // The node has no transform of its own: only the mesh scale is applied, and children get
        // the parent's origin unchanged.
        for (int i = 0; i < 9; ++i)
            w[i] = frame[i] * meshScale;
        translation = zero;
        childZeroPoint = zero;
        if (flags & kMeshScaleInUse) {
            Vec3 shift = transform3(w, Vec3{meshOffset, meshOffset, meshOffset});
            translation = Vec3{translation.x + shift.x, translation.y + shift.y, translation.z + shift.z};
        }
        flags |= kChildFrame;
    } else {
        const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        if (flags & kMeshScaleInUse) {
            for (int i = 0; i < 9; ++i)
                w[i] = identity[i] * meshScale;
            float m = meshScale * meshOffset;
            translation = Vec3{m, m, m};
        } else {
            std::copy(identity, identity + 9, w);
        }
        childZeroPoint = Vec3{};
        // Clearing the flag lets children that have no transform either take this short path too.
        flags &= ~kChildFrame;
    }
    writeWorld(world, w, translation);
}

// ---- coordinates, hit tests and picks ----------------------------------------------

Vec3 DisplayObject::localToAncestor(const DisplayObject* ancestor, bool subtractRegistration, const Vec3& point)
{
    // Carries a point upwards level by level: registration off, scale, rotate, then add the
    // position. Registration 5, scale 2 and x = 100 take local 10 to (10 - 5) * 2 + 100 = 110. The
    // loop stops below the given ancestor; with null it runs up to the root, whose own transform
    // is not applied.
    Vec3 p = point;
    if (subtractRegistration)
        p = Vec3{p.x - registrationX, p.y - registrationY, p.z - registrationZ};
    bool first = true;
    for (DisplayObject* n = this; n->parent; n = n->parent) {
        // For the starting node the caller decides about the registration point. For the levels
        // above it is always taken off, because children are placed relative to their parent's
        // corner.
        if (!first)
            p = Vec3{p.x - n->registrationX, p.y - n->registrationY, p.z - n->registrationZ};
        p = Vec3{p.x * n->scaleX, p.y * n->scaleY, p.z * n->scaleZ};
        if (n->isRotated()) {
            // The rotation may still be waiting on the invalidation list, so the matrix is
            // refreshed before use.
            n->updateRotationMatrix();
            p = rotateByMatrix(n->rotation, p);
        }
        p = Vec3{p.x + n->x, p.y + n->y, p.z + n->z};
        if (n->parent == ancestor)
            break;
        first = false;
    }
    return p;
}

Vec3 DisplayObject::localToGlobal(const Vec3& point, bool subtractRegistration)
{
    return localToAncestor(nullptr, subtractRegistration, point);
}

Vec2 DisplayObject::localToGlobal2D(bool subtractRegistration, float px, float py)
{
    if (subtractRegistration) {
        px -= registrationX;
        py -= registrationY;
    }
    // Same steps as localToAncestor for the plane alone: z is left out, so only the upper left 2
    // by 2 part of each rotation takes part.
    bool first = true;
    for (DisplayObject* n = this; n->parent; n = n->parent) {
        if (!first) {
            px -= n->registrationX;
            py -= n->registrationY;
        }
        px *= n->scaleX;
        py *= n->scaleY;
        if (n->isRotated()) {
            n->updateRotationMatrix();
            const float* m = n->rotation.m;
            float rx = m[0] * px + m[3] * py;
            float ry = m[1] * px + m[4] * py;
            px = rx;
            py = ry;
        }
        px += n->x;
        py += n->y;
        first = false;
    }
    return Vec2{px, py};
}

Vec3 DisplayObject::localDirectionToGlobal(const Vec3& direction)
{
    // A direction has no place, so positions and registration points are skipped and only scale
    // and rotation apply. The result is not normalised.
    Vec3 d = direction;
    for (DisplayObject* n = this; n->parent; n = n->parent) {
        d = Vec3{d.x * n->scaleX, d.y * n->scaleY, d.z * n->scaleZ};
        if (n->isRotated()) {
            n->updateRotationMatrix();
            d = rotateByMatrix(n->rotation, d);
        }
    }
    return d;
}

// Recurses to the root first, then undoes one level per return in the reverse order of
// localToAncestor: position, rotation by the transpose, scale. Scales must not be zero, because
// they divide. With the numbers from there, (110 - 100) / 2 + 5 is 10 again.
Vec3 DisplayObject::globalToLocalFrom(bool addRegistration, const Vec3& point, int32_t depthCount)
{
    Vec3 p = parent ? parent->globalToLocalFrom(false, point, depthCount + 1) : point;
    p = Vec3{p.x - x, p.y - y, p.z - z};
    if (isRotated()) {
        updateRotationMatrix();
        p = rotateTransposed(rotation, p);
    }
    p = Vec3{p.x / scaleX, p.y / scaleY, p.z / scaleZ};
    // A parent converting for a descendant places it relative to its shifted corner.
    if (addRegistration || depthCount >= 1)
        p = Vec3{p.x + registrationX, p.y + registrationY, p.z + registrationZ};
    return p;
}

Vec3 DisplayObject::globalToLocal(bool addRegistration, const Vec3& point)
{
    return globalToLocalFrom(addRegistration, point, 0);
}

Vec2 DisplayObject::globalToLocal2DFrom(bool addRegistration, float px, float py, int32_t depthCount)
{
    Vec2 p = parent ? parent->globalToLocal2DFrom(false, px, py, depthCount + 1) : Vec2{px, py};
    p.x -= x;
    p.y -= y;
    if (isRotated()) {
        updateRotationMatrix();
        const float* m = rotation.m;
        float rx = m[0] * p.x + m[1] * p.y;
        float ry = m[3] * p.x + m[4] * p.y;
        p = Vec2{rx, ry};
    }
    p.x /= scaleX;
    p.y /= scaleY;
    if (addRegistration || depthCount >= 1) {
        p.x += registrationX;
        p.y += registrationY;
    }
    return p;
}

Vec2 DisplayObject::globalToLocal2D(bool addRegistration, float px, float py)
{
    return globalToLocal2DFrom(addRegistration, px, py, 0);
}

Vec3 DisplayObject::globalDirectionToLocal(const Vec3& direction)
{
    Vec3 d = parent ? parent->globalDirectionToLocal(direction) : direction;
    // Here too the parent's level is undone before this one, and rotation before scale.
    if (isRotated()) {
        updateRotationMatrix();
        d = rotateTransposed(rotation, d);
    }
    return Vec3{d.x / scaleX, d.y / scaleY, d.z / scaleZ};
}

// A plain node has no shape of its own, so only children can be hit. The search ends at the first
// hit, in child order.
bool DisplayObject::hitTestPoint(bool includeChildren, float screenX, float screenY)
{
    if (!includeChildren || !hasChildren())
        return false;
    IterationScope<ChildList> scope(childList);
    for (DisplayObject* child : scope.get())
        if (child->hitTestPoint(true, screenX, screenY))
            return true;
    return false;
}

// Returns the nearest positive distance among the children, or -1 for no hit. With anyHit the
// search ends at the first hit and the 1 returned is just a yes, not a distance. Child distances 8
// and 3 give 3 and the point that belongs to it.
float DisplayObject::raycast(Vec3* hit, bool includeChildren, bool anyHit, float screenX, float screenY)
{
    if (!includeChildren || !hasChildren())
        return -1.0f;
    IterationScope<ChildList> scope(childList);
    float nearest = -1.0f;
    Vec3 nearestPoint;
    for (DisplayObject* child : scope.get()) {
        if (anyHit) {
            if (child->raycast(hit, true, true, screenX, screenY) > 0.0f)
                return 1.0f;
            continue;
        }
        Vec3 point;
        float d = child->raycast(hit ? &point : nullptr, true, false, screenX, screenY);
        if (d > 0.0f && (nearest < 0.0f || d < nearest)) {
            nearest = d;
            nearestPoint = point;
        }
    }
    if (nearest > 0.0f && hit)
        *hit = nearestPoint;
    return nearest;
}

// Tests a segment against the children. Without a hitPoint the caller only asks whether something
// is hit, so the first hit returns 1. With one, all children are compared and the nearest wins.
// Zero or negative child results count as misses.
float DisplayObject::intersectSegment(const Vec3& start, const Vec3& direction, Vec3* hitPoint, bool precise,
                                      bool includeChildren)
{
    if (!includeChildren || !hasChildren())
        return -1.0f;
    IterationScope<ChildList> scope(childList);
    float nearest = -1.0f;
    Vec3 nearestPoint;
    for (DisplayObject* child : scope.get()) {
        Vec3 point;
        float d = child->intersectSegment(start, direction, hitPoint ? &point : nullptr, precise, true);
        if (d <= 0.0f)
            continue;
        if (!hitPoint)
            return 1.0f;
        if (nearest < 0.0f || d < nearest) {
            nearest = d;
            nearestPoint = point;
        }
    }
    // hitPoint is not null here, since a null one has already led to a return at the first hit.
    if (nearest > 0.0f)
        *hitPoint = nearestPoint;
    return nearest;
}

float DisplayObject::intersectScreenRay(Vec3* hitPoint, bool includeChildren, float screenX, float screenY)
{
    Layer* owner = getLayer();
    if (owner == nullptr || owner->getCamera() == nullptr)
        return -1.0f;
    Camera* camera = owner->getCamera();
    // The direction is not normalised, so values derived from it are not plain world distances.
    const Vec3 direction = camera->screenToWorldDirection(screenX, screenY);
    return intersectSegment(camera->position, direction, hitPoint, false, includeChildren);
}

// Merges a hit found by a subclass with those of its children. The children are skipped when the
// node itself was hit and no point is wanted, because the answer is already yes. An own value of 0
// or less means that the node was missed.
float DisplayObject::nearerChildSegmentHit(float own, const Vec3& ownPoint, const Vec3& start, const Vec3& direction,
                                           Vec3* hitPoint, bool precise, bool includeChildren)
{
    float result = own;
    Vec3 point = ownPoint;
    if (includeChildren && (hitPoint != nullptr || result <= 0.0f)) {
        Vec3 childPoint;
        const float child =
            DisplayObject::intersectSegment(start, direction, hitPoint ? &childPoint : nullptr, precise, true);
        if (child > 0.0f && (result <= 0.0f || child < result)) {
            result = child;
            point = childPoint;
        }
    }
    if (result > 0.0f && hitPoint != nullptr)
        *hitPoint = point;
    return result;
}

// ---- input ----------------------------------------------------------------------------

int32_t DisplayObject::passToChildren(InputEvent* input, int32_t (DisplayObject::*handler)(InputEvent*))
{
    // A return of 0 means that the event was taken, 1 that it may travel on. A node with touch
    // disabled keeps the event from its whole subtree.
    if (!touchEnabled || !hasChildren())
        return 1;
    IterationScope<ChildList> scope(childList);
    ChildList& children = scope.get();
    // Later children are drawn over earlier ones, so they are asked first. The alpha tested is the
    // child's own, not the one combined with its ancestors.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        DisplayObject* child = *it;
        if (child->touchEnabled && child->alpha > 0.0f && (child->*handler)(input) == 0)
            return 0;
    }
    return 1;
}

int32_t DisplayObject::handleTouch(InputEvent* input)
{
    return passToChildren(input, &DisplayObject::handleTouch);
}

int32_t DisplayObject::handleKey(InputEvent* input)
{
    return passToChildren(input, &DisplayObject::handleKey);
}

void DisplayObject::handleEvent(Event*)
{
}

// Applies the new state at once. With a positive delay it also schedules a flip back: false with a
// delay of 2 switches touch off and on again once the delay has passed. A toggle still pending
// from an earlier call is cancelled first, or it would flip the new state.
void DisplayObject::setTouchEnabled(bool enabled, float delay)
{
    touchEnabled = enabled;
    FunctorWrapper toggle(this, &DisplayObject::toggleTouchEnabled);
    cancelScheduledCall(toggle, -1);
    if (delay > 0.0f)
        scheduleCall(toggle, nullptr, delay);
}

void DisplayObject::toggleTouchEnabled()
{
    // The delay of 0 makes this the last flip instead of starting an endless alternation.
    setTouchEnabled(!touchEnabled, 0.0f);
}

bool DisplayObject::isTouchEnabled() const
{
    return touchEnabled;
}

bool DisplayObject::isFocused() const
{
    return focused;
}

void DisplayObject::setFocused(bool on)
{
    // Listeners hear only real changes, so setting the same focus twice sends one event.
    if (on == focused)
        return;
    focused = on;
    dispatchEvent(on ? kFocusedEvent : kUnfocusedEvent);
}

int32_t DisplayObject::activateFocused()
{
    return 1;
}

// ---- textures ---------------------------------------------------------------------------

void DisplayObject::setTexture(const std::string& textureOrFrameName, float requestWidth, float requestHeight)
{
    // The old texture goes first, so whatever way the method ends, the node does not keep showing
    // it.
    removeTexture();
    if (textureOrFrameName.empty()) {
        frameWidth = requestWidth;
        frameHeight = requestHeight;
        uvScale = Vec2{1.0f, 1.0f};
        return;
    }
    std::string extension = getFileExtension(textureOrFrameName);
    std::string fileName = textureOrFrameName;
    TextureFrame* frame = nullptr;
    // A name with one of these extensions is a texture file. Other names are looked up as atlas
    // frames, which supply the file name, the place within the texture and, where the caller gave
    // none, the size.
    if (extension != "png" && extension != "pvr" && extension != "rgba") {
        frame = findTextureFrame(textureOrFrameName);
        if (!frame)
            return;  // neither a texture file nor a known frame: no texture
        if (requestWidth <= 0.0f)
            requestWidth = frame->width * frame->sizeFactor;
        if (requestHeight <= 0.0f)
            requestHeight = frame->height * frame->sizeFactor;
        if (frame->textureName.empty()) {
            // A plain box: the frame gives only its size.
            frameWidth = requestWidth;
            frameHeight = requestHeight;
            uvScale = Vec2{1.0f, 1.0f};
            return;
        }
        fileName = frame->textureName;
    }
    TextureData* acquired = acquireTexture(fileName);
    requestedWidth = requestWidth;
    requestedHeight = requestHeight;
    if (!acquired)
        return;
    texture = acquired;
    textureName = fileName;
    atlasFrame = frame;
    FunctorWrapper listener(this, &DisplayObject::onTextureEvent);
    texture->addEventListener(TextureData::kLoadedEvent, listener);
    texture->addEventListener(TextureData::kUnloadedEvent, listener);
    // The texture may already be loaded, in which case no event is needed. If it is not, this
    // returns at once and the loaded event calls it later.
    onTextureLoaded();
    // Zero width and height leave the size from onTextureLoaded in place, so only the start of the
    // region moves.
    if (frame)
        setTextureRegion(static_cast<int32_t>(static_cast<float>(frame->x) * frame->sizeFactor),
                         static_cast<int32_t>(static_cast<float>(frame->y) * frame->sizeFactor), 0, 0);
}

void DisplayObject::removeTexture()
{
    if (texture && texture != emptyTexture()) {
        TextureData* held = texture;
        releaseTexture(held);
        FunctorWrapper listener(this, &DisplayObject::onTextureEvent);
        held->removeEventListener(TextureData::kLoadedEvent, listener);
        held->removeEventListener(TextureData::kUnloadedEvent, listener);
        onTextureUnloaded();
    }
    textureName.clear();
    atlasFrame = nullptr;
    // The shared empty texture stands in for null, so onTextureLoaded and setTextureRegion can
    // read texture->loaded without a test.
    texture = emptyTexture();
}

void DisplayObject::onTextureEvent(Event* event)
{
    if (event->type == TextureData::kLoadedEvent)
        onTextureLoaded();
    else if (event->type == TextureData::kUnloadedEvent)
        onTextureUnloaded();
}

// Derives the frame size and the part of the texture that it covers, once the pixel sizes are
// known. The image can be smaller than the texture that holds it: an image 100 wide in a texture
// of 128 gives a uv width of 0.78125.
void DisplayObject::onTextureLoaded()
{
    if (!texture->loaded)
        return;
    const float pixelWidth = static_cast<float>(texture->textureWidth);
    const float pixelHeight = static_cast<float>(texture->textureHeight);
    frameWidth = requestedWidth;
    frameHeight = requestedHeight;
    uvScale = Vec2{1.0f, 1.0f};
    if (requestedWidth <= 0.0f)
        frameWidth = static_cast<float>(texture->imageWidth > 0 ? texture->imageWidth : texture->textureWidth);
    if (requestedHeight <= 0.0f)
        frameHeight = static_cast<float>(texture->imageHeight > 0 ? texture->imageHeight : texture->textureHeight);
    if (pixelWidth >= 1.0f)
        uvScale.x = frameWidth / pixelWidth;
    if (pixelHeight >= 1.0f)
        uvScale.y = frameHeight / pixelHeight;
    const float contentScale = texture->scale;
    // An image size is in pixels and becomes points by the division; a requested size is in points
    // already, so the uv size is multiplied instead. At scale 2 the image of 100 has 50 points,
    // and a request for 50 gives 50 / 128 * 2, the same 0.78125.
    if (requestedWidth <= 0.0f && requestedHeight <= 0.0f) {
        if (contentScale > 0.0f) {
            frameWidth /= contentScale;  // in points
            frameHeight /= contentScale;
        }
    } else {
        uvScale.x *= contentScale;
        uvScale.y *= contentScale;
    }
    // Applies the stored region again, as the sizes computed above cover the whole image.
    setTextureRegion(regionStartX, regionStartY, regionWidth, regionHeight);
}

void DisplayObject::onTextureUnloaded()
{
}

// Selects a part of the texture, given in points. A width or height of 0 or less leaves that size
// unchanged. With scale 2 and a texture 128 wide, a region of 32 sets width to 32, frameWidth to
// 64 pixels and uvScale.x to 0.5. Until the texture is loaded the call has no effect.
void DisplayObject::setTextureRegion(int32_t regionX, int32_t regionY, int32_t regionW, int32_t regionH)
{
    if (!texture->loaded)
        return;
    regionStartX = toInt16(regionX);
    regionStartY = toInt16(regionY);
    regionWidth = toInt16(regionW);
    regionHeight = toInt16(regionH);
    const float pixelWidth = static_cast<float>(texture->textureWidth);
    const float pixelHeight = static_cast<float>(texture->textureHeight);
    const float s = texture->scale;
    const float rx = regionStartX, ry = regionStartY, rw = regionWidth, rh = regionHeight;
    if (regionWidth >= 1) {
        width = rw;
        frameWidth = rw;
        appendDimensionsInvalidated(this);
        if (pixelWidth >= 1.0f)
            uvScale.x = rw / pixelWidth;
    }
    if (regionHeight >= 1) {
        height = rh;
        frameHeight = rh;
        appendDimensionsInvalidated(this);
        if (pixelHeight >= 1.0f)
            uvScale.y = rh / pixelHeight;
    }
    regionStartPixels = Vec2{s * rx, s * ry};
    if (regionWidth > 0) {
        frameWidth *= s;
        uvScale.x *= s;
    }
    if (regionHeight > 0) {
        frameHeight *= s;
        uvScale.y *= s;
    }
    uvStart.x = pixelWidth >= 1.0f ? s * rx / pixelWidth : 0.0f;
    // Regions are measured from the top, texture v from the bottom, so both the start and the
    // height are taken off 1. A region at the top with uv height 0.25 starts at v = 0.75.
    uvStart.y = 1.0f - (pixelHeight >= 1.0f ? s * ry / pixelHeight : 0.0f) - uvScale.y;
}

void DisplayObject::setFrameLayout(int32_t, int32_t sheetFrameCount, int32_t sheetFramesPerRow)
{
    frameCount = sheetFrameCount;
    framesPerRow = sheetFramesPerRow;
}

// Finds the cell of a frame in a sheet that is read row by row from the top. With 4 frames per
// row, frame 5 is in column 1 of row 1, one cell to the right and one down, which lowers v. Zero
// frames per row means one endless row. A negative count keeps the column at 0 and lets v rise
// with the frame number.
Vec2 DisplayObject::getFrameUVOffset(int32_t frame) const
{
    int32_t column = 0;
    int32_t row = 0;
    if (framesPerRow > 0) {
        column = frame % framesPerRow;
        row = frame / framesPerRow;
    } else if (framesPerRow == 0) {
        column = frame;
    } else {
        row = -frame;  // one column
    }
    return Vec2{uvStart.x + static_cast<float>(column) * uvScale.x,
                uvStart.y - std::floor(static_cast<float>(row)) * uvScale.y};
}

std::string DisplayObject::getTextureName() const
{
    // Callers get back the name they can pass to setTexture again: the frame's name for an atlas
    // frame, the file name otherwise.
    return atlasFrame ? atlasFrame->frameName : textureName;
}

Vec2 DisplayObject::getTextureRegionStart() const
{
    return regionStartPixels;
}

// ---- frame animations -----------------------------------------------------------------

void DisplayObject::defineAnimation(const std::string& animationName, int32_t start, int32_t end)
{
    if (animationName.empty())
        return;
    // The end is limited by lastFrame as it is now, so the frame count should be set before
    // animations are defined. Defining a name again replaces its range.
    animations[animationName] = AnimationRange{toInt16(std::max(start, 0)), toInt16(std::min(end, lastFrame))};
}

// Selects a named range and jumps to a fraction of it: 0.5 in 10 to 20 lands on 15. An empty or
// unknown name selects all frames from 0 to lastFrame and clears the current name. onFrameChanged
// is called only if the frame really differs.
void DisplayObject::setAnimation(const std::string& animationName, float fraction)
{
    auto it = animationName.empty() ? animations.end() : animations.find(animationName);
    if (it == animations.end()) {
        currentAnimationName.clear();
        rangeStart = 0;
        rangeEnd = toInt16(lastFrame);
    } else {
        currentAnimationName = animationName;
        rangeStart = it->second.start;
        rangeEnd = it->second.end;
    }
    float target = rangeStart;
    if (fraction > 0.0f)
        target = static_cast<float>(rangeStart) + static_cast<float>(rangeEnd - rangeStart) * fraction;
    if (target < 0.0f)
        target = 0.0f;
    if (target != currentFrame) {
        float old = currentFrame;
        currentFrame = target;
        onFrameChanged(currentFrame, old);
    }
}

void DisplayObject::setAnimationPlayOnce(const std::string& animationName, bool loop, float fraction)
{
    playOnce = !loop;
    setAnimation(animationName, fraction);
}

bool DisplayObject::hasAnimation() const
{
    return rangeEnd > 0;
}

void DisplayObject::playAnimation()
{
    playing = true;
    // With a range that ends at 0 there is nothing to advance, so the node remembers that it is
    // playing but does not register for frame events.
    if (hasAnimation())
        startAnimationUpdates();
}

void DisplayObject::stopAnimation()
{
    playing = false;
    if (updatesRegistered)
        stopAnimationUpdates();
}

// Jumps to a frame without playing frame sounds. Only negative values are corrected; the current
// range sets no upper limit here.
void DisplayObject::setFrame(float frame)
{
    if (frame < 0.0f)
        frame = 0.0f;
    if (frame == currentFrame)
        return;
    float old = currentFrame;
    currentFrame = frame;
    onFrameChanged(currentFrame, old);
}

void DisplayObject::selectAnimationFromQueue()
{
    // The queue must not be empty, since front() on an empty one is undefined; both kinds of
    // callers check first. The name is copied so that it outlives the removed entry.
    std::string next = animationQueue.front();
    setAnimation(next, 0.0f);
    animationQueue.pop_front();
}

// Steps one whole frame. Beyond the end a queued animation takes over first; without one,
// play-once holds the last frame and looping returns to the start. With the range 0 to 9, stepping
// on from 9 gives 9 or 0.
void DisplayObject::nextFrame()
{
    float old = currentFrame;
    float frame = old + 1.0f;
    if (frame > rangeEnd) {
        if (!animationQueue.empty()) {
            selectAnimationFromQueue();
            frame = currentFrame;
        } else {
            frame = playOnce ? rangeEnd : rangeStart;
        }
    }
    currentFrame = frame;
    onFrameChanged(currentFrame, old);
}

void DisplayObject::previousFrame()
{
    float old = currentFrame;
    float frame = old - 1.0f;
    // Stepping back does not look at the queue; it holds the first frame or wraps to the last.
    if (frame < rangeStart)
        frame = playOnce ? rangeStart : rangeEnd;
    currentFrame = frame;
    onFrameChanged(currentFrame, old);
}

void DisplayObject::queueAnimation(const std::string& animationName)
{
    animationQueue.push_back(animationName);
}

void DisplayObject::clearAnimationQueue()
{
    animationQueue.clear();
}

void DisplayObject::removeAnimation(const std::string& animationName)
{
    // Removing the animation in use falls back to the full frame range.
    if (animations.erase(animationName) && !animationName.empty() && animationName == currentAnimationName)
        setAnimation("", 0.0f);
}

void DisplayObject::clearAnimations()
{
    animations.clear();
    setAnimation("", 0.0f);
}

void DisplayObject::clampAnimationsToFrameCount()
{
    // Pulls named ranges back inside the frame count; a range lying wholly beyond it shrinks to
    // the last frame.
    const int16_t limit = toInt16(lastFrame);
    for (auto& entry : animations) {
        entry.second.start = std::min(entry.second.start, limit);
        entry.second.end = std::min(entry.second.end, limit);
    }
}

int32_t DisplayObject::getAnimationRange(const std::string& animationName) const
{
    auto it = animations.find(animationName.empty() ? currentAnimationName : animationName);
    if (it == animations.end())
        return 0;
    // Packs both ends into one integer, the start in the low 16 bits and the end in the high 16: 2
    // to 5 gives 0x00050002. Going through uint16_t keeps a sign from spilling into the other
    // half. An unknown name gives 0, which cannot be told from a range of 0 to 0.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(it->second.start)) |
                                (static_cast<uint32_t>(static_cast<uint16_t>(it->second.end)) << 16));
}

float DisplayObject::getAnimationDuration(const std::string& animationName) const
{
    auto it = animations.find(animationName.empty() ? currentAnimationName : animationName);
    if (it == animations.end())
        return 0.0f;
    // Frames 0 to 45 last 1.5 seconds at normal speed; playSpeed is not considered.
    return static_cast<float>(it->second.end - it->second.start) / kAnimationFramesPerSecond;
}

float DisplayObject::getAnimationTimeRemaining() const
{
    if (currentAnimationName.empty())
        return 0.0f;
    // Played backwards, the range ends at its start, so the remaining part is measured from there.
    if (playSpeed < 0.0f)
        return (currentFrame - static_cast<float>(rangeStart)) / kAnimationFramesPerSecond;
    return (static_cast<float>(rangeEnd) - currentFrame) / kAnimationFramesPerSecond;
}

void DisplayObject::addFrameEvent(const std::string& soundName, float frame)
{
    // One sound per frame number: a second call for the same frame replaces the first.
    frameSounds[frame] = soundName;
}

void DisplayObject::onFrameChanged(float, float)
{
}

void DisplayObject::startAnimationUpdates()
{
    if (updatesRegistered)
        return;
    // The flag keeps the two listeners from being added twice, and tells the destructor whether
    // there is anything to remove.
    updatesRegistered = true;
    addGlobalEventListener(kFrameStartEvent, FunctorWrapper(this, &DisplayObject::onFrameStart));
    addGlobalEventListener(kFrameFinishedEvent, FunctorWrapper(this, &DisplayObject::updateAnimation));
}

void DisplayObject::stopAnimationUpdates()
{
    updatesRegistered = false;
    removeGlobalEventListener(kFrameStartEvent, FunctorWrapper(this, &DisplayObject::onFrameStart));
    removeGlobalEventListener(kFrameFinishedEvent, FunctorWrapper(this, &DisplayObject::updateAnimation));
}

void DisplayObject::onFrameStart(Event*)
{
    // Opens the node for one update in the new frame. The first updateAnimation to get through
    // sets the flag, whether it came from the event or from a synced child.
    updatedThisFrame = false;
}

void DisplayObject::updateAnimation(Event*)
{
    if (updatedThisFrame || freezeFrameAnimations.load(std::memory_order_relaxed))
        return;
    // A synced node copies the parent's frame instead of keeping its own time. It makes the parent
    // update first, and updatedThisFrame then stops the parent from advancing a second time when
    // its own event arrives. If this node has fewer frames than the parent, it holds its last one.
    if (syncedToParent && parent) {
        parent->updateAnimation(nullptr);  // the parent's frame for this frame comes first
        float old = currentFrame;
        currentFrame = std::min(parent->currentFrame, static_cast<float>(lastFrame));
        fireFrameEvents(old, currentFrame);
        updatedThisFrame = true;
        onFrameChanged(currentFrame, old);
        return;
    }
    if (playing)
        advanceAnimation(true, 1.0 / static_cast<double>(framesPerSecond));
}

// Moves the animation by a time step and returns the new frame. One display frame at 60 per second
// advances 0.5 frames at speed 1; a negative playSpeed runs backwards. old is kept from before any
// queued animation is selected, so onFrameChanged reports the frame that was really shown.
float DisplayObject::advanceAnimation(bool fireSounds, double seconds)
{
    float old = currentFrame;
    float frame = static_cast<float>(static_cast<double>(old) +
                                     seconds * static_cast<double>(kAnimationFramesPerSecond) * playSpeed);
    // Wrapping lands exactly on the other end; the rest of the step is dropped.
    if (frame > rangeEnd) {
        if (!animationQueue.empty()) {
            selectAnimationFromQueue();
            frame = currentFrame;
        } else if (playOnce) {
            // A play-once animation rests on its end frame and leaves the frame events, so it
            // costs nothing until playAnimation registers it again.
            frame = rangeEnd;
            playing = false;
            stopAnimationUpdates();
        } else {
            frame = rangeStart;
        }
    } else if (frame < rangeStart) {
        if (!animationQueue.empty()) {
            selectAnimationFromQueue();
            frame = currentFrame;
        } else if (playOnce) {
            frame = rangeStart;
            playing = false;
            stopAnimationUpdates();
        } else {
            frame = rangeEnd;
        }
    }
    currentFrame = frame;
    if (fireSounds)
        fireFrameEvents(old, frame);
    updatedThisFrame = true;
    onFrameChanged(currentFrame, old);
    return currentFrame;
}

// Plays the sounds attached to frames that the last step passed. Going from 4.8 to 5.3 plays the
// sound of frame 5; the next step starts at 5.3 and does not repeat it.
void DisplayObject::fireFrameEvents(float oldFrame, float newFrame)
{
    if (frameSounds.empty() || playSpeed == 0.0f)
        return;
    // Crossed frames d: old < d <= new forwards, new < d <= old backwards.
    float low = playSpeed > 0.0f ? oldFrame : newFrame;
    float high = playSpeed > 0.0f ? newFrame : oldFrame;
    // upper_bound finds the first key greater than low, which gives the range its open lower end.
    for (auto it = frameSounds.upper_bound(low); it != frameSounds.end() && it->first <= high; ++it)
        if (playSoundAtHook)
            playSoundAtHook(it->second, x, y, z);
}

// ---- drawing: render data -----------------------------------------------------------

DisplayObject* DisplayObject::getOccluder(int32_t slot)
{
    return slot >= 0 && slot < kOccluderSlots ? occluderTable[slot] : nullptr;
}

// Takes over render data allocated with new, as the destructor deletes it. The first one added
// becomes mainRenderData, the one that render() prepares and submits.
RenderData* DisplayObject::addRenderData(RenderData* data)
{
    if (data == nullptr)
        return nullptr;
    data->node = this;
    renderDataList.push_back(data);
    if (mainRenderData == nullptr)
        mainRenderData = data;
    return data;
}

void DisplayObject::forgetCachedQueues()
{
    for (RenderData* data : renderDataList)
        data->clearCachedQueue();
}

template <class F>
void DisplayObject::forRange(bool subtree, F&& action)
{
    if (!subtree) {
        action(this);
        return;
    }
    // The action runs before the next link is read, so it must not unlink the node it is given.
    DisplayObject* end = displayListLast;
    for (DisplayObject* n = this; n; n = n->displayListNext) {
        action(n);
        if (n == end)
            break;
    }
}

void DisplayObject::setUseAlphaTexture(bool on)
{
    if (on == useAlphaTexture)
        return;
    useAlphaTexture = on;
    for (RenderData* data : renderDataList)
        data->renderState.setUseAlphaTexture(on);
}

void DisplayObject::setDrawOnTop(bool on)
{
    // Switching on can be pushed down directly, because an ancestor's request is binding for the
    // whole subtree. Switching off cannot: an ancestor or a descendant may still ask for it, so
    // the flags are derived anew from the top.
    ownDrawOnTop = on;
    if (!on) {
        updateDrawOrderFlags();
        return;
    }
    forRange(true, [](DisplayObject* n) {
        n->inheritedDrawOnTop = true;
        for (RenderData* data : n->renderDataList)
            data->setQueueFlags(RenderData::kQueueOnTop);
    });
}

void DisplayObject::toggleDrawOnTop()
{
    setDrawOnTop(!ownDrawOnTop);
}

void DisplayObject::setDrawAtBottom(bool on)
{
    ownDrawAtBottom = on;
    if (!on) {
        updateDrawOrderFlags();
        return;
    }
    forRange(true, [](DisplayObject* n) {
        n->inheritedDrawAtBottom = true;
        for (RenderData* data : n->renderDataList)
            data->setQueueFlags(RenderData::kQueueBottom);
    });
}

void DisplayObject::setOpaqueFirst(bool subtree)
{
    forRange(subtree, [](DisplayObject* n) {
        // The node flag mirrors the queue flag of its render data, so a repeated call changes
        // nothing.
        if (n->flags & kOpaqueFirst)
            return;
        n->flags |= kOpaqueFirst;
        for (RenderData* data : n->renderDataList)
            data->setQueueFlags(RenderData::kQueueOpaqueFirst);
    });
}

void DisplayObject::clearOpaqueFirst(bool subtree)
{
    forRange(subtree, [](DisplayObject* n) {
        if (!(n->flags & kOpaqueFirst))
            return;
        n->flags &= ~kOpaqueFirst;
        for (RenderData* data : n->renderDataList)
            data->clearQueueFlags(RenderData::kQueueOpaqueFirst);
    });
}

void DisplayObject::setRenderQueueIndex(int32_t index, bool recursive)
{
    // The cached queue was chosen by the old index and has to be found again. Children are visited
    // even when this node's index stays the same, as theirs may differ.
    if (index != renderQueueIndex) {
        renderQueueIndex = index;
        for (RenderData* data : renderDataList)
            data->clearCachedQueue();
    }
    if (!recursive || !hasChildren())
        return;
    IterationScope<ChildList> scope(childList);
    for (DisplayObject* child : scope.get())
        child->setRenderQueueIndex(index, true);
}

void DisplayObject::setPreserveDrawOrder(bool on)
{
    preserveDrawOrder = on;
    if (!hasChildren())
        return;
    IterationScope<ChildList> scope(childList);
    for (DisplayObject* child : scope.get())
        child->setPreserveDrawOrder(on);
}

void DisplayObject::setShaderName(const std::string& shaderName)
{
    customShaderName = shaderName;
    for (size_t i = 0; i < renderDataList.size(); ++i)
        updateShaderOverride(static_cast<int32_t>(i));
}

void DisplayObject::updateShaderOverride(int32_t index)
{
    if (index < 0 || index >= static_cast<int32_t>(renderDataList.size()))
        return;
    RenderData* data = renderDataList[static_cast<size_t>(index)];
    // A custom shader wins over the flat one of line and solid-colour modes.
    if (!customShaderName.empty()) {
        data->setQueueFlags(RenderData::kQueueManualShader);
        data->setShaderByName(customShaderName, 0);
    } else if (lineMode || solidColor) {
        data->setQueueFlags(RenderData::kQueueManualShader);
        data->setShaderByType(3, 3);
    } else {
        // With neither override the manual flag goes, so the shader is chosen from the render
        // state again.
        data->clearQueueFlags(RenderData::kQueueManualShader);
        data->clearShader();
    }
}

void DisplayObject::setSolidColor(int32_t rgb, bool subtree)
{
    switchSolidColor(true, rgb, subtree);
}

void DisplayObject::clearSolidColor(int32_t rgb, bool subtree)
{
    switchSolidColor(false, rgb, subtree);
}

void DisplayObject::switchSolidColor(bool on, int32_t rgb, bool subtree)
{
    forRange(subtree, [on, rgb](DisplayObject* n) {
        n->solidColor = on;
        // The colour is stored in both directions, so clearing the solid colour also sets the
        // node's normal one.
        n->color = rgb & 0xFFFFFF;
        for (size_t i = 0; i < n->renderDataList.size(); ++i)
            n->updateShaderOverride(static_cast<int32_t>(i));
    });
}

void DisplayObject::setColorOverlay(int32_t value, bool subtree)
{
    forRange(subtree, [value](DisplayObject* n) {
        n->colorOverlayOn = true;
        n->colorOverlayValue = value;
        for (RenderData* data : n->renderDataList)
            data->renderState.setColorOverlay(true, value);
    });
}

void DisplayObject::clearColorOverlay(bool subtree)
{
    forRange(subtree, [](DisplayObject* n) {
        n->colorOverlayOn = false;
        // The value stays stored while the overlay is off.
        for (RenderData* data : n->renderDataList)
            data->renderState.setColorOverlay(false, n->colorOverlayValue);
    });
}

void DisplayObject::setFlatShaderMode(bool on, bool subtree, float lineWidth)
{
    forRange(subtree, [on, lineWidth](DisplayObject* n) {
        // A width of 0 or less keeps the earlier one. The render state takes tenths in a byte, so
        // 2.5 is passed as 25 and anything above 25.5 as 255.
        if (lineWidth > 0.0f)
            n->lineModeWidth = lineWidth;
        if (n->lineMode == on)
            return;
        n->lineMode = on;
        for (RenderData* data : n->renderDataList) {
            data->renderState.setDrawAsLines(on);
            data->renderState.lineWidth10 = static_cast<uint8_t>(std::clamp(n->lineModeWidth * 10.0f, 0.0f, 255.0f));
        }
        for (size_t i = 0; i < n->renderDataList.size(); ++i)
            n->updateShaderOverride(static_cast<int32_t>(i));
    });
}

void DisplayObject::enableRenderDataSplit(int32_t key, bool subtree)
{
    DisplayObject* source = this;
    forRange(subtree, [source, key](DisplayObject* n) {
        // The source is updated for each node even when the split itself is unchanged; the rebuild
        // runs only for a new key or a node that was not split before.
        n->splitSource = source;
        if (n->splitKey == key && (n->flags & kRenderDataSplit))
            return;
        n->splitKey = key;
        n->flags |= kRenderDataSplit;
        n->rebuildRenderData();
    });
}

void DisplayObject::disableRenderDataSplit(bool subtree)
{
    forRange(subtree, [](DisplayObject* n) {
        if (!(n->flags & kRenderDataSplit))
            return;
        n->flags &= ~kRenderDataSplit;
        n->rebuildRenderData();
    });
}

// Mode 0 ends billboarding, mode 1 follows the camera about the y axis only, and other values
// follow it about x and y. The last kind starts from zero angles, because applyBillboardAngles
// will supply both. Being in the billboard list makes validateInvalidatedObjects refresh the
// rotation on each pass.
void DisplayObject::setBillboardMode(int32_t mode)
{
    if (mode == billboardMode)
        return;
    billboardMode = mode;
    if (mode == 0) {
        flags &= ~kBillboard;
        removeBillboard(this);
        return;
    }
    if (mode == 1) {
        flags |= kBillboard | kBillboardYOnly;
    } else {
        rotationY = 0.0f;
        flags |= kRotatedY;
        rotationX = 0.0f;
        flags |= kRotatedX;
        appendRotationInvalidated(this);
        flags |= kBillboard;
        flags &= ~kBillboardYOnly;
    }
    appendBillboard(this);
}

int32_t DisplayObject::getBillboardMode() const
{
    return billboardMode;
}

// Fog needs a 3D layer, a node that does not ignore it, and fog switched on in the graphics
// object; without graphics the answer is no.
bool DisplayObject::fogApplies() const
{
    return (flags & kIn3DLayer) && !ignoreFog && graphics != nullptr && graphics->getRenderFlags()->fogOn != 0;
}

void DisplayObject::setIgnoreFog(bool on, bool subtree)
{
    forRange(subtree, [on](DisplayObject* n) {
        if (n->ignoreFog == on)
            return;
        n->ignoreFog = on;
        n->updateFog();
    });
}

// Fog decides which of the camera's two distances limits drawing, so distance and shader state
// change together. A distance set by hand stays.
void DisplayObject::updateFog()
{
    const bool applies = fogApplies();
    if (!drawDistanceOverridden && layer && layer->getCamera())
        drawDistance = applies ? layer->getCamera()->getFogDistance() : layer->getCamera()->getFarDistance();
    for (RenderData* data : renderDataList)
        data->renderState.setFogEnabled(applies);
}

void DisplayObject::refreshFogIfNeeded()
{
    if ((flags & kIn3DLayer) && !ignoreFog)
        updateFog();
}

void DisplayObject::onLayerModeChanged()
{
    updateFog();
    updateShadowReceiving();
}

void DisplayObject::setCastsShadows(bool on, bool subtree)
{
    forRange(subtree, [on](DisplayObject* n) {
        if (n->castsShadows == on)
            return;
        n->castsShadows = on;
        // Runs after the flag is stored, because the wanted listeners are derived from it.
        n->updateGraphicsListeners();
        n->updateShadowReceiving();
    });
}

void DisplayObject::setReceivesShadows(bool on, bool subtree)
{
    forRange(subtree, [on](DisplayObject* n) {
        if (n->receivesShadows == on)
            return;
        n->receivesShadows = on;
        n->updateGraphicsListeners();
        n->updateShadowReceiving();
    });
}

void DisplayObject::onShadowSettingsChanged(Event*)
{
    updateShadowReceiving();
}

void DisplayObject::onShadowTexturesChanged(Event*)
{
    refreshSharedTextures();
}

// Compares the listeners that the shadow flags call for with those registered and changes only the
// difference, so repeated calls do not register twice. The settings event is wanted by casters and
// receivers alike; the texture event by receivers in mode 2 and by both in mode 1. It has to run
// after a change of either flag.
void DisplayObject::updateGraphicsListeners()
{
    const int32_t mode = graphics != nullptr ? graphics->shadowMode : 0;
    const bool wantSettings = graphics != nullptr && (castsShadows || receivesShadows);
    const bool wantTextures =
        graphics != nullptr && ((mode == 2 && receivesShadows) || (mode == 1 && (castsShadows || receivesShadows)));
    if (wantSettings != listeningShadowSettings && graphics != nullptr) {
        FunctorWrapper listener(this, &DisplayObject::onShadowSettingsChanged);
        if (wantSettings)
            graphics->addEventListener(IGraphics::kShadowSettingsChangedEvent, listener);
        else
            graphics->removeEventListener(IGraphics::kShadowSettingsChangedEvent, listener);
        listeningShadowSettings = wantSettings;
    }
    if (wantTextures != listeningShadowTextures && graphics != nullptr) {
        FunctorWrapper listener(this, &DisplayObject::onShadowTexturesChanged);
        if (wantTextures)
            graphics->addEventListener(IGraphics::kShadowTexturesChangedEvent, listener);
        else
            graphics->removeEventListener(IGraphics::kShadowTexturesChangedEvent, listener);
        listeningShadowTextures = wantTextures;
    }
}

void DisplayObject::refreshSharedTextures()
{
    for (RenderData* data : renderDataList) {
        data->renderState.resolveTextureUnit(4);
        data->renderState.resolveTextureUnit(13);
    }
}

void DisplayObject::setUnlit(bool on)
{
    if (on == unlit)
        return;
    unlit = on;
    for (RenderData* data : renderDataList)
        data->renderState.setLightingEnabled(!on);
}

void DisplayObject::applyCullBackFaces()
{
    for (RenderData* data : renderDataList)
        data->renderState.setCullBackFaces(cullBackFaces);
}

void DisplayObject::applyDrawFlagToRenderData()
{
    for (RenderData* data : renderDataList)
        data->renderState.setDrawFlag(RenderState::kDrawCullFront, cullFrontFaces);
}

void DisplayObject::setShowBounds(bool on)
{
    showBounds = on;
    // The bit goes to the render states, while the showBounds field makes drawRenderData add the
    // outline.
    constexpr uint8_t kShowBoundsBit = 1u << 3;
    for (RenderData* data : renderDataList)
        data->renderState.flags = on ? (data->renderState.flags | kShowBoundsBit)
                                     : (data->renderState.flags & ~kShowBoundsBit);
}

void DisplayObject::setBoundsColor(int32_t rgb, float boundsAlphaValue)
{
    boundsColor[0] = static_cast<uint8_t>((rgb >> 16) & 0xFF);
    boundsColor[1] = static_cast<uint8_t>((rgb >> 8) & 0xFF);
    boundsColor[2] = static_cast<uint8_t>(rgb & 0xFF);
    // A negative alpha keeps the current one, as in setColor.
    if (boundsAlphaValue >= 0.0f)
        boundsAlpha = boundsAlphaValue;
}

void DisplayObject::releaseRenderData()
{
    // Only the buffers go; the RenderData objects stay in the list and remain valid.
    for (RenderData* data : renderDataList)
        data->releaseBuffers();
}

void DisplayObject::setSpecularIntensity(float) {}
void DisplayObject::setGlossParameters(float, float, float) {}
void DisplayObject::applyMaterialQuality() {}
// The base node has no geometry to rebuild, so enableRenderDataSplit and disableRenderDataSplit
// only store their settings unless a subclass overrides this.
void DisplayObject::rebuildRenderData() {}
void DisplayObject::updateShadowReceiving() {}
void DisplayObject::updateGeometry() {}

// ---- drawing: draw distance ---------------------------------------------------------

void DisplayObject::setDrawDistance(float distance)
{
    // From here on, fog, layer and camera changes leave the distance alone until resetDrawDistance
    // is called.
    drawDistance = distance;
    drawDistanceOverridden = true;
}

void DisplayObject::resetDrawDistance()
{
    drawDistanceOverridden = false;
    if (layer && layer->getCamera())
        drawDistance = fogApplies() ? layer->getCamera()->getFogDistance() : layer->getCamera()->getFarDistance();
}

// Called by Camera::setFarDistance for nodes of its layer. With fog the camera's paired draw
// distance is used instead of the argument; the camera stores it before it calls.
void DisplayObject::onCameraFarDistanceChanged(float farDistance)
{
    if (drawDistanceOverridden)
        return;
    if (fogApplies() && layer && layer->getCamera())
        drawDistance = layer->getCamera()->getFogDistance();
    else
        drawDistance = farDistance;
}

// ---- drawing: culling ---------------------------------------------------------------

void DisplayObject::markRangeCulledForever()
{
    // Marks the whole subtree, not just the node, so that a descendant asked on its own also knows
    // that it is hidden.
    DisplayObject* end = displayListLast;
    for (DisplayObject* n = this; n; n = n->displayListNext) {
        n->cullValidUntil = kCullForever;
        n->culled = true;
        if (n == end)
            break;
    }
}

// Turns the cull mode into a verdict and the frame up to which it holds. Mode 0 expires at once,
// so isCulled is asked each frame; mode 1 is visible for good; any other mode is hidden for good.
void DisplayObject::applyOwnCullState()
{
    if (cullMode == 0) {
        cullValidUntil = 0;
    } else if (cullMode == 1) {
        cullValidUntil = kCullForever;
        culled = false;
    } else {
        cullValidUntil = kCullForever;
        culled = true;
    }
}

// Restores the subtree to the verdicts of its own modes. The recursion ends at a node that is
// itself hidden as a group, so a permanently hidden group inside stays hidden.
void DisplayObject::resetCullState()
{
    if (cullMode == 2 && cullGroup) {
        markRangeCulledForever();
        return;
    }
    applyOwnCullState();
    if (!hasChildren())
        return;
    IterationScope<ChildList> scope(childList);
    for (DisplayObject* child : scope.get())
        child->resetCullState();
}

void DisplayObject::setCulling(int32_t mode, bool group)
{
    if (mode == cullMode && group == cullGroup)
        return;
    const bool wasGroupCulled = cullMode == 2 && cullGroup;
    cullMode = mode;
    cullGroup = group;
    // The render list rule reads cullMode and cullGroup, so it runs after both are stored.
    updateRenderListMembership();
    const bool isGroupCulled = cullMode == 2 && cullGroup;
    // Only entering or leaving the hidden-group state concerns the descendants. Other changes
    // touch this node alone.
    if (isGroupCulled && !wasGroupCulled)
        markRangeCulledForever();
    else if (wasGroupCulled && !isGroupCulled)
        resetCullState();
    else
        applyOwnCullState();
}

void DisplayObject::setCullingRecursive(int32_t mode)
{
    setCulling(mode, true);
    if (!hasChildren())
        return;
    IterationScope<ChildList> scope(childList);
    for (DisplayObject* child : scope.get())
        child->setCullingRecursive(mode);
}

int32_t DisplayObject::getCullingMode() const
{
    return cullMode;
}

bool DisplayObject::isCulled()
{
    return false;
}

// Updates the transform, decides visibility and draws. A return of 0 tells the caller that the
// node was culled as a group, so its children can be left out as well; 1 means carry on with them.
int32_t DisplayObject::cullAndRender()
{
    // Done even for nodes that draw nothing, because the children build on this matrix.
    updateWorldTransform();
    if (!(flags & kDrawable))
        return 1;
    const uint32_t frame = frameCounter;
    // Fixed modes need no visibility test: the stored verdict alone decides.
    if (cullMode != 0) {
        if (cullValidUntil >= frame && culled)
            return 1;
        render();
        return 1;
    }
    culled = isCulled();
    // The stamp limits the verdict to this frame, and hidesChildren checks it before trusting the
    // flag.
    cullValidUntil = frame;
    if (culled)
        return cullGroup ? 0 : 1;
    render();
    return 1;
}

bool DisplayObject::hidesChildren() const
{
    return culled && cullGroup && cullValidUntil >= frameCounter;
}

void DisplayObject::render()
{
    lastRenderedFrame = frameCounter;
    prepareRenderData(mainRenderData);
    submitRenderData(mainRenderData);
}

void DisplayObject::prepareRenderData(RenderData*) {}
void DisplayObject::submitRenderData(RenderData*) {}
void DisplayObject::beforeDrawRenderData(RenderData*) {}
void DisplayObject::beforeSelectLights() {}

// Computes the sort depth by priority: a fixed depth, then an offset from the parent, then the
// distance from the camera to the given local point. Zero in the first two means not set. localW
// is 1 for a point; 0 would leave out the translation.
void DisplayObject::computeDepth(float localX, float localY, float localZ, float localW)
{
    if (fixedDepth != 0.0f) {
        sortDepth = fixedDepth;
    } else if (depthOffset != 0.0f) {
        // The parent's depth counts only if it was computed in this frame, otherwise 0 is used. A
        // parent at 50 and an offset of -0.5 give 49.5.
        const float parentDepth = parent && parent->sortDepthFrame == frameCounter ? parent->sortDepth : 0.0f;
        sortDepth = parentDepth + depthOffset;
    } else {
        const float* m = world.m;
        const float wx = m[0] * localX + m[4] * localY + m[8] * localZ + m[12] * localW;
        const float wy = m[1] * localX + m[5] * localY + m[9] * localZ + m[13] * localW;
        const float wz = m[2] * localX + m[6] * localY + m[10] * localZ + m[14] * localW;
        Vec3 eye;
        if (layer && layer->getCamera())
            eye = layer->getCamera()->position;
        const float dx = wx - eye.x, dy = wy - eye.y, dz = wz - eye.z;
        sortDepth = std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    sortDepthFrame = frameCounter;
}

// Picks the layer's lights that reach the given sphere, orders them and writes their ids to the
// render state, one of them possibly as the per-pixel light. The ranking uses a temporary list
// linked through the Light objects themselves, so two selections must not overlap.
void DisplayObject::selectLights(const Vec3& point, float radius, bool allowPerPixel, bool testRange,
                                 RenderData* data)
{
    beforeSelectLights();
    if (data == nullptr)
        return;
    Light* head = nullptr;
    Light* tail = nullptr;
    int32_t count = 0;
    // The limit counts lights in the order of the layer's active list; the ranking then sorts the
    // ones taken.
    const int32_t limit = lightLimit + extraLightCount;
    float cameraDistance = 0.0f;
    if (layer && layer->getCamera()) {
        const Vec3& eye = layer->getCamera()->position;
        const float dx = point.x - eye.x, dy = point.y - eye.y, dz = point.z - eye.z;
        cameraDistance = std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    for (Light* light = layer ? layer->getFirstActiveLight() : nullptr; light && count < limit;
         light = light->activeNext) {
        // A light is skipped when all its categories are excluded. With the mask ~1u a light with
        // categories 6 is left out and one with 3 is kept.
        if ((light->categories & ~lightExclusionMask) == 0)
            continue;
        if (testRange) {
            if (!light->affectsPoint(point, radius, cameraDistance))
                continue;
        } else {
            // The rank fields belong to the light and may hold values from another node, so
            // without a range test they are reset.
            light->rankFacing = 0.0f;
            light->rankDistance = 0.0f;
        }
        // Lights facing away first, by facing value; then the nearer ones.
        Light* before = nullptr;
        // Finds the entry before which the light belongs, keeping the list sorted as it grows.
        // Facing values -1, 0.5 and 0.5 with distances 10 and 4 for the last two end as -1, then
        // distance 4, then 10. No such entry means that it goes to the tail.
        for (Light* l = head; l; l = l->rankNext) {
            if (light->rankFacing <= 0.0f ? l->rankFacing > light->rankFacing
                                          : l->rankFacing > 0.0f && l->rankDistance > light->rankDistance) {
                before = l;
                break;
            }
        }
        light->rankNext = before;
        light->rankPrevious = before ? before->rankPrevious : tail;
        if (light->rankPrevious)
            light->rankPrevious->rankNext = light;
        else
            head = light;
        if (before)
            before->rankPrevious = light;
        else
            tail = light;
        ++count;
    }
    RenderState& state = data->renderState;
    state.clearLights();
    bool pixelChosen = false;
    for (Light* light = head; light;) {
        Light* next = light->rankNext;
        const bool pixel = (light->perPixelCategories & perPixelLightMask) != 0 ||
                           (allowPerPixel && light->prefersPerPixel);
        // At most one light becomes the per-pixel light, the first suitable one in rank order;
        // further candidates are added as ordinary lights.
        if (!pixelChosen && pixel) {
            state.setPixelLight(static_cast<uint8_t>(light->getId()));
            pixelChosen = true;
        } else {
            state.addLight(static_cast<uint8_t>(light->getId()));
        }
        // The links are cleared because the next node's selection uses the same fields.
        light->rankNext = nullptr;
        light->rankPrevious = nullptr;
        light = next;
    }
    state.refreshLightKey();
}

// ---- drawing: immediate draws --------------------------------------------------------

void DisplayObject::drawNow()
{
    if (graphics == nullptr || mainRenderData == nullptr)
        return;
    // Draws immediately, without a render queue, using the shader variant for an empty feature
    // key.
    graphics->useProgram(getShaderVariant(0, ShaderFeatureKey()));
    drawRenderData(mainRenderData);
}

void DisplayObject::drawRenderData(RenderData* data)
{
    beforeDrawRenderData(data);
    if (graphics != nullptr && data != nullptr)
        graphics->drawVertexArray(data);
    if (showBounds)
        drawBounds();
}

// Hands the node's triangles to the graphics batch and reports how many vertices and triangles
// were written. Unsuitable data gives an empty result, which leaves the normal draw to the caller.
BatchedGeometry DisplayObject::drawTriangles(RenderQueue* queue, RenderData* data)
{
    BatchedGeometry wrote;
    if (graphics == nullptr || data == nullptr)
        return wrote;
    const IndexBuffer* indices = data->getIndexBuffer();
    const Geometry* geometry = data->getGeometry();
    // Only 16-bit indexed triangles are copied into batches.
    if (indices == nullptr || geometry == nullptr || geometry->getArrayCount() == 0 || indices->indices == nullptr ||
        indices->indexType != GL_UNSIGNED_SHORT)
        return wrote;
    const int triangles = static_cast<int>(indices->indexCount / 3);
    bool mirrored = false;
    // A negative determinant means that the world matrix mirrors the mesh, as a scale of (-1, 1,
    // 1) does, which reverses the winding. That matters only when one side of the faces is culled,
    // so the determinant is computed just then.
    if (data->renderState.hasDrawFlag(RenderState::kDrawCullBack) ||
        data->renderState.hasDrawFlag(RenderState::kDrawCullFront))
        mirrored = determinant3(world) <= 0.0f;
    const auto* first = static_cast<const uint8_t*>(indices->indices) + indices->byteOffset;
    graphics->batchGeometry(reinterpret_cast<const uint16_t*>(first), triangles, geometry->getArrays().data(),
                            geometry->getArrayCount(), queue, data, mirrored, getCurrentFrame());
    // Counts the vertices of the whole first attribute array, not only those that the indices use.
    wrote.vertices = static_cast<int32_t>(geometry->getArray(0)->vertexCount);
    wrote.triangles = triangles;
    return wrote;
}

// ---- drawing: clipping ---------------------------------------------------------------

void DisplayObject::setClipFromRequest()
{
    if (graphics == nullptr)
        return;
    const AnchoredRect& r = requestedClipRect;
    const float rect[4] = {r.left(), r.bottom(), r.width, r.height};
    int16_t px = 0, py = 0;
    uint16_t pw = 0, ph = 0;
    graphics->toScissorRect(rect, px, py, pw, ph);
    const int16_t packed[4] = {px, py, static_cast<int16_t>(pw), static_cast<int16_t>(ph)};
    // An unchanged pixel rectangle ends here and saves the walk over the subtree.
    if (std::equal(packed, packed + 4, ownClipRect))
        return;
    std::copy(packed, packed + 4, ownClipRect);
    refreshClipRange();
}

void DisplayObject::refreshClipRange()
{
    DisplayObject* end = displayListLast;
    for (DisplayObject* n = this; n; n = n->displayListNext) {
        n->updateClipRect();
        if (n == end)
            break;
    }
}

void DisplayObject::setClipRect(float clipX, float clipY, float clipWidth, float clipHeight)
{
    requestedClipRect = AnchoredRect(clipX, clipY, clipWidth, clipHeight);
    setClipFromRequest();
}

// Switching off clears only the pixel rectangle. The requested one stays, so switching on again
// restores the same area. A width of 0 in ownClipRect means that the node does not clip.
void DisplayObject::setClipping(bool on)
{
    if (on) {
        if (ownClipRect[2] != 0)
            return;
        setClipFromRequest();
        return;
    }
    if (ownClipRect[2] == 0)
        return;
    std::fill(ownClipRect, ownClipRect + 4, int16_t(0));
    refreshClipRange();
}

// Combines the node's own clip rectangle with the parent's. The width doubles as a state: 0 is no
// clipping, -1 is nothing visible, and a positive value is a real area. An empty parent area is
// passed down as it is. Own (0, 0, 100, 100) inside (50, 50, 100, 100) gives (50, 50, 50, 50).
void DisplayObject::updateClipRect()
{
    const int16_t* above = parent ? parent->effectiveClipRect : nullptr;
    if (above == nullptr || above[2] == 0) {
        std::copy(ownClipRect, ownClipRect + 4, effectiveClipRect);
    } else if (above[2] == -1) {
        effectiveClipRect[2] = -1;
    } else if (ownClipRect[2] != 0) {
        // The sums are formed in 32 bits, so 30000 + 10000 does not wrap as it would in 16.
        const int32_t left = std::max<int32_t>(ownClipRect[0], above[0]);
        const int32_t bottom = std::max<int32_t>(ownClipRect[1], above[1]);
        const int32_t right = std::min<int32_t>(ownClipRect[0] + ownClipRect[2], above[0] + above[2]);
        const int32_t top = std::min<int32_t>(ownClipRect[1] + ownClipRect[3], above[1] + above[3]);
        if (left < right && bottom < top) {
            effectiveClipRect[0] = toInt16(left);
            effectiveClipRect[1] = toInt16(bottom);
            effectiveClipRect[2] = toInt16(right - left);
            effectiveClipRect[3] = toInt16(top - bottom);
        } else {
            // Areas that do not meet are marked empty, and the membership check below takes the
            // node off the render list.
            effectiveClipRect[2] = -1;
            effectiveClipRect[3] = -1;
        }
    } else {
        std::copy(above, above + 4, effectiveClipRect);
    }
    applyClipRect();
    updateRenderListMembership();
}

void DisplayObject::applyClipRect()
{
    if (effectiveClipRect[2] != 0 && effectiveClipRect[3] != 0)
        flags |= kClipped;
    else
        flags &= ~kClipped;
    // Each render state holds its own copy of the rectangle, so this has to follow any change of
    // effectiveClipRect.
    for (RenderData* data : renderDataList) {
        RenderState& state = data->renderState;
        state.clipX = effectiveClipRect[0];
        state.clipY = effectiveClipRect[1];
        state.clipWidth = static_cast<uint16_t>(effectiveClipRect[2]);
        state.clipHeight = static_cast<uint16_t>(effectiveClipRect[3]);
    }
}

// ---- drawing: occluders ----------------------------------------------------------------

void DisplayObject::setOccluder(bool enable, bool hidesItself, bool outsideMask, bool withSubtree)
{
    if (graphics == nullptr || graphics->hasStencilBits == 0) {
        // Without a stencil buffer an occluder can only hide itself.
        if (hidesItself)
            popVisible();
        return;
    }
    if (enable && !isOccluder) {
        isOccluder = true;
        // A node that becomes an occluder stops being obscured by another one.
        linkToOccluder(nullptr);
        int32_t slot = 0;
        while (slot < kOccluderSlots && occluderTable[slot] != nullptr)
            ++slot;
        // With all slots taken the role is given back, and setObscuredBy recognises the refusal by
        // isOccluder.
        if (slot == kOccluderSlots) {
            isOccluder = false;
            return;
        }
        occluderTable[slot] = this;
        occluderSlot = static_cast<uint8_t>(slot);
    } else if (!enable && isOccluder) {
        dropOccluderRole();
    }
    occluderHidesSelf = hidesItself;
    drawOutsideMask = outsideMask;
    includeSubtree = withSubtree;
    // A self-hiding occluder must leave the render list, and one that no longer hides itself may
    // return.
    updateRenderListMembership();
}

void DisplayObject::dropOccluderRole()
{
    for (DisplayObject* n = obscuredFirst; n;) {
        // linkToOccluder clears nextObscured, so the successor is read first.
        DisplayObject* next = n->nextObscured;
        n->linkToOccluder(nullptr);
        n = next;
    }
    isOccluder = false;
    // Frees the slot only if it really belongs to this node.
    if (occluderTable[occluderSlot] == this)
        occluderTable[occluderSlot] = nullptr;
    occluderSlot = 0;
}

// Makes the node draw through the mask of an occluder, or frees it when occluder is null. A node
// that is not yet an occluder is promoted with the given options; for an existing one they are
// ignored.
void DisplayObject::setObscuredBy(DisplayObject* occluder, bool hidesItself, bool outsideMask, bool withSubtree)
{
    if (graphics == nullptr || graphics->hasStencilBits == 0) {
        if (occluder && hidesItself)
            occluder->popVisible();
        return;
    }
    if (occluder && !occluder->isOccluder)
        occluder->setOccluder(true, hidesItself, outsideMask, withSubtree);
    // An occluder refused for want of a slot has no mask to draw through.
    linkToOccluder(occluder && occluder->isOccluder ? occluder : nullptr);
}

void DisplayObject::setObscuredByRecursive(DisplayObject* occluder, bool hidesItself, bool outsideMask,
                                           bool withSubtree)
{
    forRange(true, [=](DisplayObject* n) { n->setObscuredBy(occluder, hidesItself, outsideMask, withSubtree); });
}

void DisplayObject::removeFromObscuredList()
{
    DisplayObject* occluder = obscuredBy;
    if (occluder == nullptr)
        return;
    DisplayObject* previous = nullptr;
    // The list is linked one way only, so it is searched from the front while the predecessor is
    // remembered for closing the gap.
    for (DisplayObject* n = occluder->obscuredFirst; n; previous = n, n = n->nextObscured) {
        if (n != this)
            continue;
        if (previous)
            previous->nextObscured = nextObscured;
        else
            occluder->obscuredFirst = nextObscured;
        if (occluder->obscuredLast == this)
            occluder->obscuredLast = previous;
        --occluder->obscuredCount;
        break;
    }
    nextObscured = nullptr;
    obscuredBy = nullptr;
}

void DisplayObject::linkToOccluder(DisplayObject* occluder)
{
    removeFromObscuredList();
    obscuredBy = occluder;
    if (occluder) {
        // New entries go to the front, so obscuredLast is set only by the first one.
        nextObscured = occluder->obscuredFirst;
        occluder->obscuredFirst = this;
        if (occluder->obscuredLast == nullptr)
            occluder->obscuredLast = this;
        ++occluder->obscuredCount;
    }
    // Tag 0 means no occluder, so slot 0 becomes 1. The tag copies the slot number and must be
    // written again when the node changes its occluder.
    const uint8_t tag = occluder ? static_cast<uint8_t>(occluder->occluderSlot + 1) : 0;
    for (RenderData* data : renderDataList)
        data->renderState.occluderTag = tag;
}

// Draws the outline of the node's width by height rectangle at local z = 0, with the bounds colour
// faded by worldAlpha. depth is not shown.
void DisplayObject::drawBounds()
{
    if (graphics == nullptr || graphicsDriver == nullptr)
        return;
    RenderData* direct = graphics->getDirectDrawData();
    Shader* program = getShaderVariant(3, ShaderFeatureKey());
    if (direct == nullptr || program == nullptr)
        return;
    // Four corners in loop order, three floats each, which is the stride of 12 bytes below. The
    // pointer goes to this local array, so the draw has to happen before the method returns.
    const float corners[12] = {0.0f, 0.0f, 0.0f, width, 0.0f, 0.0f, width, height, 0.0f, 0.0f, height, 0.0f};
    graphics->setGlobalColor(boundsColor[0], boundsColor[1], boundsColor[2], boundsAlpha * worldAlpha);
    graphicsDriver->setLineWidth(boundsLineWidth);
    graphics->useModelMatrix(&world);
    graphics->useProgram(program);
    direct->beginDirectDraw(program, 1);
    direct->setShaderAttributePointer(Shader::kAttributePosition, 0, GL_FLOAT, 3, false, 12, corners);
    graphics->drawElements(direct, GL_LINE_LOOP, 4, 0, 0, nullptr, 4);
    direct->endDirectDraw();
}
