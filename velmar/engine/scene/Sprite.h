#pragma once

#include <cstdint>
#include <string>

#include "velmar/engine/math/Vec2.h"
#include "velmar/engine/scene/AnchoredRect.h"
#include "velmar/engine/scene/DisplayObject.h"

class Event;
class VertexAttributeArray;

// A rectangle of the node's width x height in its local x/y plane at z = 0,
// zero point at the lower-left corner: textured, in a plain colour, as an
// atlas frame or sprite-sheet frame, as a nine-slice panel or tiled. It can
// be hit-tested, ray-tested, culled against the camera and dragged.
class Sprite : public DisplayObject {
public:
    static constexpr int32_t kDragStartedEvent = 0;
    static constexpr int32_t kDragEndedEvent = 1;

    // Four normals (0, 0, 127) that every sprite draws with until one needs its own.
    static VertexAttributeArray sharedNormals;

    Sprite();
    Sprite(const std::string& textureName, float requestWidth, float requestHeight);
    ~Sprite() override;

    virtual void setFrameSize(float frameW, float frameH, int32_t animationFrames, int32_t sheetFrames,
                              int32_t sheetFramesPerRow);
    virtual void setTiling(int32_t countU, int32_t countV);
    virtual void clearTiling();
    virtual void setSliceBorderUniform(float margin);
    virtual void setSliceBorderSymmetric(float topBottom, float leftRight);
    // Ignored while the texture is not loaded.
    virtual void setSliceBorder(float top, float right, float bottom, float left);
    virtual void removeSliceGrid();
    virtual void setSliceGridUniform(float margin);
    virtual void setSliceGridSymmetric(float topBottom, float leftRight);
    virtual void setSliceGrid(float top, float right, float bottom, float left);
    virtual void clearSliceGrid();
    virtual void setUntextured(bool on);
    virtual void enableVertexColors();
    virtual void disableVertexColors();
    virtual void setVertexColor(int32_t vertex, int32_t rgb, float vertexAlpha);
    virtual void flipNormals();

    void setTexture(const std::string& name, float requestWidth = 0.0f, float requestHeight = 0.0f) override;
    void setTextureRegion(int32_t regionX, int32_t regionY, int32_t regionW, int32_t regionH) override;
    void setFrameLayout(int32_t animationFrames, int32_t sheetFrames, int32_t sheetFramesPerRow) override;
    void onTextureLoaded() override;
    void onTextureUnloaded() override;
    void setUnlit(bool on) override;
    void onLayerModeChanged() override;
    int32_t handleTouch(InputEvent* input) override;
    bool hitTestPoint(bool includeChildren, float screenX, float screenY) override;
    float raycast(Vec3* hit, bool includeChildren, bool noHitPoint, float screenX, float screenY) override;
    float intersectSegment(const Vec3& start, const Vec3& direction, Vec3* hitPoint, bool precise,
                           bool includeChildren) override;
    bool isCulled() override;
    void prepareRenderData(RenderData* data) override;
    void submitRenderData(RenderData* data) override;
    void updateGeometry() override;
    void updateCumulativeState() override;
    void onDimensionsChanged() override;

    void updateSliceGeometry();

    // ---- dragging ----
    // Bounds with a positive width or height keep the node inside them.
    void setDraggable(bool enable, const AnchoredRect& bounds, bool withInertia);
    void setDraggableUnbounded(bool enable);
    void startDrag(int32_t touchId, float touchX, float touchY);
    void stopDrag();
    int32_t getDragTouchId() const { return dragTouchId; }
    // Dragging never consumes the touch.
    void handleDragTouch(InputEvent* input);
    // (x, y) in the parent's coordinates.
    void dragTo(float touchX, float touchY);
    void updateDragInertia(Event* event);

    bool isUntextured() const { return untextured; }
    bool isSliceMode() const { return sliceMode; }
    bool isTiling() const { return tiling; }
    bool isDraggable() const { return draggable; }
    bool isDragging() const { return dragging; }
    Vec2 getVelocity() const { return velocity; }
    float friction = 0.2f;

    VertexAttributeArray* getPositionArray() const { return positions; }
    VertexAttributeArray* getTexCoordArray() const { return texCoords; }
    VertexAttributeArray* getColorArray() const { return colors; }
    // The sprite's own normals, or the shared ones.
    VertexAttributeArray* getNormalArray() const;

protected:
    void createNormalArray(uint32_t count);
    void updateDrawable();
    void applyLightingRule();
    void writeQuadPositions();
    void writeQuadTexCoords(int32_t frame);
    bool hasGLTexture() const;

private:
    void ensureSixteen(VertexAttributeArray* array);
    void enterSliceMode(float top, float right, float bottom, float left, bool grid);

    VertexAttributeArray* positions;
    VertexAttributeArray* texCoords;
    VertexAttributeArray* colors = nullptr;
    VertexAttributeArray* normals = nullptr;
    bool untextured = false;
    bool sliceMode = false;
    float sliceTop = 0.0f, sliceRight = 0.0f, sliceBottom = 0.0f, sliceLeft = 0.0f;
    bool tiling = false;
    int32_t tileCountU = 0;
    int32_t tileCountV = 0;
    bool positionsDirty = true;
    bool texCoordsDirty = true;
    float sliceBuiltWidth = -1.0f;
    float sliceBuiltHeight = -1.0f;

    bool draggable = false;
    bool dragging = false;
    int32_t dragTouchId = -1;
    Vec2 dragStartPosition;
    Vec2 dragTouchStart;
    bool inertia = false;
    Vec2 velocity;
    Vec2 lastPosition;
    AnchoredRect dragBounds;
};
