#pragma once

#include <cstdint>

#include "velmar/engine/core/EventDispatcher.h"
#include "velmar/engine/graphics/ShaderCamera.h"
#include "velmar/engine/math/BoundingVolume.h"
#include "velmar/engine/math/Matrix3.h"
#include "velmar/engine/math/Matrix4.h"
#include "velmar/engine/math/Vec2.h"
#include "velmar/engine/math/Vec3.h"

class Event;
class IGraphics;
class Layer;

// The eye of one layer. Its matrices and view volumes are rebuilt lazily:
// every reader calls updateMatrices first, which does nothing when no input
// changed since the last rebuild. The ShaderCamera part is what the shader
// uniforms read.
class Camera : public EventDispatcher, public ShaderCamera {
public:
    static constexpr int32_t kMaxShakeSteps = 254;
    // tan 22.5 degrees: a 2D camera at (h / 2) / this sees exactly the screen rectangle.
    static constexpr float kHalfFieldTangent = 0.4142135f;
    static constexpr float kMinimumZoom = 0.55f;

    explicit Camera(Layer* owner);
    ~Camera() override;

    void setScreenSize(float screenW, float screenH);
    void setPosition(float px, float py, float pz);
    void moveBy(float dx, float dy, float dz);
    void setNearDistance(float distance);
    // Tells the layer's nodes when the far distance or the draw distance it
    // pairs with changed.
    void setFarDistance(float distance);
    void onGraphicsFogChanged(Event* event);

    void updateMatrices() override;
    // True when R was rebuilt.
    bool updateRotationMatrix();
    void updateFieldOfView();

    void getAxes(Vec3& forward, Vec3& upAxis, Vec3& rightAxis);
    Vec3 getForward();
    Vec3 getUp();

    // From the camera position through the screen point; not normalised.
    Vec3 screenToWorldDirection(float screenX, float screenY);
    // (-1, -1) for a point whose clip w is exactly 0.
    Vec2 worldToScreen(float px, float py, float pz);
    void worldToScreenPixels(float px, float py, float pz, int32_t& outX, int32_t& outY);
    bool isInFront(float px, float py, float pz);
    bool isInFrustum(float px, float py, float pz);
    bool isInFrustumXY(float px, float py, float pz);
    bool isSphereOutside(const Vec3& localCentre, const Matrix4& worldMatrix, float radius, float farLimit);
    bool isSphereWithinDepthRange(float cx, float cy, float cz, float radius, float nearLimit, float farLimit);

    void shake(int32_t steps, float amplitude, float duration);
    // Mode 0 random offsets; 1 away from (x, y, z); 2 along (x, y, z).
    void startShake(int32_t mode, int32_t spreadDegrees, int32_t steps, float px, float py, float pz, float amplitude,
                    float duration);
    void stopShake();
    void onShakeStepDone(Event* event);

    Layer* getLayer() const { return layer; }
    float getNearDistance() const { return nearDistance; }
    float getFarDistance() const { return farDistance; }
    // The far distance given to the nodes and the draw distance paired with it.
    float getNodeFarDistance() const { return nodeFarDistance; }
    float getFogDistance() const { return nodeFogDistance; }
    float getScreenWidth() const { return screenWidth; }
    float getScreenHeight() const { return screenHeight; }
    bool isShaking() const { return shakeActive; }
    int32_t getShakeStepCount() const { return shakeStepCount; }
    float getShakeStepTime() const { return shakeStepTime; }
    float getShakeDuration() const { return shakeDuration; }
    int32_t getShakeFramesPerStep() const { return shakeFramesPerStep; }
    const Vec3& getShakeOffset(int32_t index) const { return shakeOffsets[index]; }

    BoundingVolume viewFrustum;   // near and far rectangles in camera space
    BoundingVolume worldFrustum;  // the same corners in world space
    BoundingVolume cascadeVolumes[4];
    float cascadeFactorA = 12.0f;
    float cascadeFarTable1[4] = {100.0f, 400.0f, 1000.0f, 6000.0f};
    float cascadeFarTable2[4] = {75.0f, 300.0f, 800.0f, 4500.0f};
    float cascadeFactorB = 12.0f;
    float cascadeDistances[2] = {5000.0f, 4000.0f};

    Matrix3 rotationMatrix;  // columns: right, up, back
    // Degrees; the game turns the camera by writing these.
    float rotationX = 0.0f;
    float rotationY = 0.0f;
    float rotationZ = 0.0f;
    // The vertical field of view is 45 degrees / zoom.
    float zoom = 1.0f;
    float halfAngleX = 0.0f;
    float halfAngleY = 0.0f;
    float tanX = 0.0f;
    float tanY = 0.0f;
    float secX = 1.0f;
    float secY = 1.0f;
    float nearPlaneWidth = 0.0f;
    float nearPlaneHeight = 0.0f;
    bool infiniteFar = false;
    bool is3D = false;  // set by the 3D layer; a 2D camera places itself when the screen size changes
    bool rotationDirty = true;
    Vec3 shakeOffset;  // moved by the shake tweens

private:
    void startShakeLeg();
    void computeViewFrustum();
    void computeWorldFrustum();

    Layer* layer;
    IGraphics* listenedGraphics = nullptr;
    float nearCopy = 6.0f;
    float screenWidth = 480.0f;
    float screenHeight = 320.0f;
    Vec3 lastViewPosition;
    float nearDistance = 6.0f;
    float farDistance = 3600.0f;
    float lastZoom = -1.0f;
    float lastFar = -1.0f;
    float lastNear = -1.0f;
    int32_t lastScreenWidth = -1;
    int32_t lastScreenHeight = -1;
    float lastFogParameter = 0.0f;
    bool lastFogOn = false;
    bool lastInfiniteFar = false;
    float lastInterfaceRotation = -999.0f;
    float nodeFarDistance = 3600.0f;
    float nodeFogDistance = 0.0f;
    // Sines and cosines of the last angles used for R.
    float cachedAngleX = 0.0f, cachedAngleY = 0.0f, cachedAngleZ = 0.0f;
    float sinAX = 0.0f, cosAX = 1.0f, sinAY = 0.0f, cosAY = 1.0f, sinAZ = 0.0f, cosAZ = 1.0f;

    bool shakeActive = false;
    int32_t shakeStepCount = 0;
    Vec3 shakeOffsets[kMaxShakeSteps + 1];
    float shakeAmplitude = 0.0f;
    float shakeDuration = 0.0f;
    int32_t shakeFramesPerStep = 0;
    float shakeStepTime = 0.0f;
    int32_t shakeStepIndex = 0;
};

// The view volume of the camera whose layer is being prepared for drawing;
// the cull tests of that layer read it.
extern BoundingVolume currentViewVolume;
