#pragma once

#include <cstdint>

#include "velmar/engine/math/Vec3.h"
#include "velmar/engine/scene/DisplayObject.h"

class VertexAttributeArray;

// A growing list of straight line segments in one colour and line width,
// drawn with pen operations.
class Canvas : public DisplayObject {
public:
    Canvas();
    ~Canvas() override;

    void moveTo(float px, float py, float pz);
    void lineTo(float px, float py, float pz);
    // Width in points; an alpha of 254/255 or more is opaque.
    void setLineStyle(int32_t rgb, float lineWidth, float lineAlpha);
    void clear();

    bool isCulled() override;
    void prepareRenderData(RenderData* data) override;
    void submitRenderData(RenderData* data) override;
    // Lines are never copied into triangle batches.
    BatchedGeometry drawTriangles(RenderQueue* queue, RenderData* data) override;
    // A canvas has no texture.
    void setTexture(const std::string& name, float requestWidth = 0.0f, float requestHeight = 0.0f) override;
    void setTextureRegion(int32_t regionX, int32_t regionY, int32_t regionW, int32_t regionH) override;

    virtual void reservedHook();

    const VertexAttributeArray* getPositions() const { return positions; }
    const Vec3& getPen() const { return pen; }
    // Local bounds of the positions, brought up to date.
    void updateBoundingSphere();
    const Vec3& getBoundsCentre() const { return boundsCentre; }
    float getBoundsRadius() const { return boundsRadius; }
    float getLineWidth() const { return lineWidth; }
    int32_t getLineColor() const { return lineColor; }

private:
    void updateDrawable();

    VertexAttributeArray* positions;
    Vec3 pen;
    int32_t boundsStamp = -1;
    Vec3 boundsCentre;
    float boundsRadius = 1.0f;
    float lineWidth = 1.0f;
    int32_t lineColor = -1;  // RGBA, red in the top byte
};
