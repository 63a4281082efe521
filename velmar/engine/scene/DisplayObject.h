#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "velmar/engine/core/SafeIterable.h"
#include "velmar/engine/scene/Object3D.h"

class InputEvent;
class TextureData;
struct TextureFrame;

// The scene-graph node from which every drawable, layer and widget derives.
//
// Beside the tree (parent and child list) every tree threads two chains:
// the display list holds all nodes in depth-first pre-order, so a subtree is
// the range from a node to its display-list last; the render list is the part
// of it that the layer's draw walk visits. A node that fails the render-list
// rule (hidden, transparent, scaled to nothing, clipped away ...) detaches its
// whole render sublist in one step and keeps it intact for relinking.
class DisplayObject : public Object3D {
public:
    static constexpr int32_t kFocusedEvent = 3020;
    static constexpr int32_t kUnfocusedEvent = 3021;
    // Registration alignment codes.
    static constexpr int32_t kAlignTop = 0;
    static constexpr int32_t kAlignBottom = 1;
    static constexpr int32_t kAlignLeft = 2;
    static constexpr int32_t kAlignRight = 3;
    static constexpr int32_t kAlignNear = 4;
    static constexpr int32_t kAlignFar = 5;
    static constexpr int32_t kAlignCentre = 6;

    static IntrusiveList<DisplayObject> dimensionsInvalidatedList;
    static IntrusiveList<DisplayObject> billboardObjects;  // never drained
    static IntrusiveList<DisplayObject> allDisplayObjects;

    // The once-per-frame pass over the invalidation lists, before any layer
    // walks its render list.
    static void validateInvalidatedObjects();

    DisplayObject();
    ~DisplayObject() override;

    // A node with a parent leaves it first.
    void release(int flags) override;
    // Aims from the node's global position; the ancestors' angles are taken off.
    void lookAt(float tx, float ty, float tz) override;

    // ---- frame animation updates ----
    // Listens to global events 17 (frame start) and 18 (frame finished), once.
    virtual void startAnimationUpdates();
    virtual void stopAnimationUpdates();
    // Plays the frame sounds crossed between the two frames in the play direction.
    virtual void fireFrameEvents(float oldFrame, float newFrame);
    virtual void onFrameStart(Event* event);
    virtual void updateAnimation(Event* event);

    // ---- textures ----
    // A name ending in png, pvr or rgba is a file; any other names an atlas frame.
    // Sizes of 0 or less are taken from the texture or frame.
    virtual void removeTexture();
    virtual void setTexture(const std::string& name, float width = 0.0f, float height = 0.0f);
    // In texture pixels before the content scale; sizes below 1 keep the size.
    virtual void setTextureRegion(int32_t regionX, int32_t regionY, int32_t regionW, int32_t regionH);
    virtual void setFrameLayout(int32_t animationFrameCount, int32_t sheetFrameCount, int32_t sheetFramesPerRow);
    virtual Vec2 getFrameUVOffset(int32_t frame) const;
    virtual std::string getTextureName() const;
    virtual Vec2 getTextureRegionStart() const;

    // ---- appearance ----
    virtual int32_t getColor() const;
    // An alpha below 0 leaves the own alpha alone.
    virtual void setColorRGB(uint8_t red, uint8_t green, uint8_t blue, float newAlpha = -1.0f);
    virtual void setColor(int32_t rgb, float newAlpha = -1.0f);
    // Places the registration point from the node's size, one code per axis.
    virtual void setRegistrationAlignment(int32_t alignX, int32_t alignY, int32_t alignZ);

    // ---- input ----
    // With a delay above 0 the flag flips back by itself after that long.
    virtual void setTouchEnabled(bool enabled, float delay = 0.0f);
    virtual void toggleTouchEnabled();
    virtual bool isTouchEnabled() const;
    virtual void setUserObject(int32_t value);
    // 0 when consumed, 1 when not; children are offered the event topmost first.
    virtual int32_t handleTouch(InputEvent* input);
    virtual int32_t handleKey(InputEvent* input);
    virtual void handleEvent(Event* event);
    virtual bool isFocused() const;
    virtual void setFocused(bool on);
    virtual int32_t activateFocused();

    // ---- frame animations ----
    virtual bool hasAnimation() const;
    // Empty name: the current animation. 0 for an unknown name.
    virtual float getAnimationDuration(const std::string& animationName) const;
    virtual float getAnimationTimeRemaining() const;
    // One sound per frame; a later call for the same frame replaces it.
    virtual void addFrameEvent(const std::string& soundName, float frame);
    virtual void onFrameChanged(float newFrame, float oldFrame);

    // ---- tree ----
    // Ignored for a released node or one already held here.
    virtual DisplayObject* addChild(DisplayObject* child);
    virtual DisplayObject* addChildAt(DisplayObject* child, int32_t index);
    virtual void removeFromParent();
    virtual void removeChild(DisplayObject* child);
    virtual DisplayObject* removeChildAt(int32_t index);
    virtual void removeChildAndRelease(DisplayObject* child);
    virtual void removeAllChildren();
    virtual void removeAndReleaseAllChildren();
    virtual DisplayObject* getChildAt(int32_t index) const;
    virtual DisplayObject* getChildByName(const std::string& childName) const;
    virtual int32_t getChildIndex(const DisplayObject* child) const;
    virtual void setChildIndex(DisplayObject* child, int32_t index);
    virtual bool containsChild(const DisplayObject* child) const;
    virtual int32_t getNumChildren() const;
    virtual bool hasChildren() const;
    virtual void setParent(DisplayObject* newParent);

    // ---- coordinates, hit tests and picks ----
    // "Global" is the frame of the tree's root; the root's own transform is not applied.
    virtual Vec3 localToGlobal(const Vec3& point, bool subtractRegistration = false);
    virtual Vec2 localToGlobal2D(bool subtractRegistration, float px, float py);
    virtual Vec3 localDirectionToGlobal(const Vec3& direction);
    // Stops after the node whose parent is the ancestor; none means the root.
    virtual Vec3 localToAncestor(const DisplayObject* ancestor, bool subtractRegistration, const Vec3& point);
    // The inverse walk; unlike the forward one it includes the root's transform.
    virtual Vec3 globalToLocal(bool addRegistration, const Vec3& point);
    virtual Vec2 globalToLocal2D(bool addRegistration, float px, float py);
    virtual Vec3 globalDirectionToLocal(const Vec3& direction);
    // A plain node has no area of its own: only its children can be hit.
    virtual bool hitTestPoint(bool includeChildren, float screenX, float screenY);
    // Nearest positive distance and its point, or with anyHit 1 at the first
    // hit; -1 without a hit.
    virtual float raycast(Vec3* hit, bool includeChildren, bool anyHit, float screenX, float screenY);
    // Global start and direction. Without a hit point, 1 at the first hit.
    virtual float intersectSegment(const Vec3& start, const Vec3& direction, Vec3* hitPoint, bool precise,
                                   bool includeChildren);

    virtual void setMarked(bool on);
    virtual bool isMarked() const;
    using Object::setLinkedObject;
    virtual void setLinkedObject(int32_t linkedId);

    // Builds the world matrix from the parent's, which must be current.
    virtual void updateWorldTransform();

    virtual void onTextureLoaded();
    virtual void onTextureUnloaded();
    virtual void setLayer(DisplayObject* newLayer);
    virtual void updateDrawOrderFlags();
    // World scale, world alpha and the alpha byte, then render-list membership.
    virtual void updateCumulativeState();
    virtual void onLayerChanged(DisplayObject* newLayer);
    virtual void onLayerModeChanged();
    virtual void onDimensionsChanged();

    // ---- non-virtual ----
    // 1 or more shows the node; a count equal to the current one does nothing.
    void setVisible(int32_t count);
    // Independent owners hide and show with these; each pop needs its push.
    void pushVisible();
    void popVisible();
    int32_t getVisibleCount() const { return visibleCount; }

    void defineAnimation(const std::string& animationName, int32_t start, int32_t end);
    // An unknown or empty name selects the whole range 0 ... last frame.
    void setAnimation(const std::string& animationName, float fraction = 0.0f);
    void setAnimationPlayOnce(const std::string& animationName, bool loop, float fraction = 0.0f);
    void playAnimation();
    void stopAnimation();
    void setFrame(float frame);
    void nextFrame();
    void previousFrame();
    void queueAnimation(const std::string& animationName);
    void clearAnimationQueue();
    void removeAnimation(const std::string& animationName);
    void clearAnimations();
    void clampAnimationsToFrameCount();
    // start | end << 16, or 0 for an unknown name; empty: the current animation.
    int32_t getAnimationRange(const std::string& animationName) const;
    // Steps the current frame by seconds at 30 frames per second and the play speed.
    float advanceAnimation(bool fireSounds, double seconds);

    // Re-evaluates the render-list rule and links or unlinks the node.
    void updateRenderListMembership();
    // Inherited draw order, layer and cumulative-list entry after an add or remove.
    void updateInheritedState();

    static void appendSubtreeToDisplayList(DisplayObject* parent, DisplayObject* node);
    static void removeSubtreeFromDisplayList(DisplayObject* parent, DisplayObject* node);
    static void linkIntoRenderList(DisplayObject* node);
    static void unlinkFromRenderList(DisplayObject* node);

    DisplayObject* getParent() const { return parent; }
    DisplayObject* getLayer() const { return layer; }
    int32_t getDepthInTree() const { return depthInTree; }
    DisplayObject* getDisplayListPrevious() const { return displayListPrevious; }
    DisplayObject* getDisplayListNext() const { return displayListNext; }
    DisplayObject* getDisplayListLast() const { return displayListLast; }
    DisplayObject* getRenderListPrevious() const { return renderListPrevious; }
    DisplayObject* getRenderListNext() const { return renderListNext; }
    DisplayObject* getRenderListLast() const { return renderListLast; }
    const std::vector<DisplayObject*>& getChildList();
    bool getInheritedDrawOnTop() const { return inheritedDrawOnTop; }
    bool getInheritedDrawAtBottom() const { return inheritedDrawAtBottom; }
    int32_t getUserObject() const { return userValue; }
    int32_t getLinkedId() const { return linkedId; }

    TextureData* getTexture() const { return texture; }
    const TextureFrame* getAtlasFrame() const { return atlasFrame; }
    float getFrameWidth() const { return frameWidth; }
    float getFrameHeight() const { return frameHeight; }
    Vec2 getUVScale() const { return uvScale; }
    Vec2 getUVStart() const { return uvStart; }
    float getCurrentFrame() const { return currentFrame; }
    bool isPlaying() const { return playing; }
    bool isPlayOnce() const { return playOnce; }
    const std::string& getCurrentAnimationName() const { return currentAnimationName; }
    int32_t getRangeStart() const { return rangeStart; }
    int32_t getRangeEnd() const { return rangeEnd; }
    bool areAnimationUpdatesRegistered() const { return updatesRegistered; }

    // Appearance values (tweens write alpha and height directly and append the
    // node to the matching list themselves).
    float worldAlpha = 1.0f;
    float worldScale = 1.0f;
    float boundsScale = 1.0f;  // world scale times the mesh scale
    float alpha = 1.0f;        // own alpha, 0 ... 1
    float width = 0.0f;
    float height = 0.0f;
    float depth = 0.0f;
    int32_t color = 0xFFFFFF;
    uint8_t alphaByte = 255;
    bool depthTested3D = false;  // read when a RenderData picks its queue
    bool ownDrawOnTop = false;
    bool ownDrawAtBottom = false;

    // Frame animation parameters that subclasses and owners set directly.
    float playSpeed = 1.0f;  // negative plays backwards
    int32_t lastFrame = 0;   // highest frame number, from the subclass's content
    // Shows the parent's frame; the owner starts the animation updates with it.
    bool syncedToParent = false;

    IntrusiveLink<DisplayObject> allDisplayObjectsListObject;
    IntrusiveLink<DisplayObject> billboardListObject;
    IntrusiveLink<DisplayObject> dimensionsInvalidatedListObject;

protected:
    bool applyBillboardAngles() override;
    // The layer's camera angles about X and Y; only layers have a camera.
    virtual bool getCameraRotation(float& cameraX, float& cameraY) const;

    // Drawing state that the render-list rule reads; the culling, clipping and
    // occluder operations drive it.
    int32_t cullMode = 0;  // 0 tested each frame, 1 never culled, 2 always culled
    bool cullGroup = true;
    int16_t effectiveClipRect[4] = {0, 0, 0, 0};  // width -1 marks an empty clip
    bool isOccluder = false;
    bool occluderHidesSelf = true;

private:
    using ChildList = std::vector<DisplayObject*>;

    bool passesRenderListRule() const;
    void removeFromChildList(DisplayObject* child);
    void insertChildAt(DisplayObject* child, int32_t index);
    void detachAllChildren(bool releaseThem);
    void applyInheritedDrawOrder();
    void onTextureEvent(Event* event);
    void selectAnimationFromQueue();
    Vec3 globalToLocalFrom(bool addRegistration, const Vec3& point, int32_t depthCount);
    Vec2 globalToLocal2DFrom(bool addRegistration, float px, float py, int32_t depthCount);
    bool isRotated() const { return rotationX != 0.0f || rotationY != 0.0f || rotationZ != 0.0f; }

    DisplayObject* parent = nullptr;
    DisplayObject* layer = nullptr;  // a layer points at itself
    bool inheritedDrawAtBottom = false;
    bool inheritedDrawOnTop = false;
    int32_t depthInTree = 0;
    DisplayObject* displayListPrevious = nullptr;
    DisplayObject* displayListNext = nullptr;
    DisplayObject* displayListLast = this;
    DisplayObject* renderListPrevious = nullptr;
    DisplayObject* renderListNext = nullptr;
    DisplayObject* renderListLast = this;
    int32_t userValue = -1;
    SafeIterable<ChildList> childList;
    bool marked = false;
    int32_t linkedId = -1;
    int32_t visibleCount = 1;
    bool touchEnabled = true;
    bool focused = false;

    // Texture and frame-animation state.
    struct AnimationRange {
        int16_t start;
        int16_t end;
    };
    TextureFrame* atlasFrame = nullptr;
    float requestedWidth = 0.0f;
    float requestedHeight = 0.0f;
    int16_t regionStartX = 0, regionStartY = 0;
    int16_t regionWidth = 0, regionHeight = 0;
    float frameWidth = 0.0f;
    float frameHeight = 0.0f;
    Vec2 uvScale{1.0f, 1.0f};
    Vec2 regionStartPixels;
    Vec2 uvStart;
    int32_t frameCount = 1;
    int32_t framesPerRow = 1;  // 0: one row of any length; -1: one column
    std::deque<std::string> animationQueue;
    std::string textureName;
    TextureData* texture;
    bool playOnce = false;
    bool playing = false;
    std::map<float, std::string> frameSounds;
    float currentFrame = 0.0f;
    bool updatesRegistered = false;
    std::string currentAnimationName;
    int16_t rangeStart = 0;
    int16_t rangeEnd = 0;
    std::map<std::string, AnimationRange> animations;
    bool updatedThisFrame = false;
};

void appendDimensionsInvalidated(DisplayObject* node);
void appendBillboard(DisplayObject* node);
void appendToAllDisplayObjects(DisplayObject* node);
void removeDimensionsInvalidated(DisplayObject* node);
void removeBillboard(DisplayObject* node);
void removeFromAllDisplayObjects(DisplayObject* node);
