/*
 * Turns a camera's position, angles, zoom and screen size into view and projection matrices,
 * frusta and field-of-view values, and answers projection and visibility questions from them.
 * updateMatrices compares the inputs with the values of its last rebuild and redoes just the stale
 * half; the projecting and testing methods call it before they read. updateRotationMatrix works on
 * its own caches, so the axis getters need no full update. A shake runs as a chain of tweens on
 * shakeOffset, where the end of one leg starts the next, and the offset enters through the eye
 * point rather than position.
 */
#include "velmar/engine/scene/Camera.h"

#include <cmath>

#include "velmar/engine/anim/Animation.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/app/EngineShellState.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/graphics/GraphicsMatrices.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/math/MatrixMath.h"
#include "velmar/engine/math/Random.h"
#include "velmar/engine/scene/DisplayObject.h"
#include "velmar/engine/scene/Layer.h"

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDegrees = kPi / 180.0f;

float dot(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec3 sub(const Vec3& a, const Vec3& b)
{
    return Vec3{a.x - b.x, a.y - b.y, a.z - b.z};
}

// Column-major storage puts the three components of a column side by side, so column 1 is read
// from elements 3, 4 and 5.
Vec3 axis(const Matrix3& m, int column)
{
    return Vec3{m.m[column * 3], m.m[column * 3 + 1], m.m[column * 3 + 2]};
}

Vec4 clip(const Matrix4& m, float x, float y, float z)
{
    Vec4 out;
    matrixTransformVec4(out, Vec4{x, y, z, 1.0f}, m);
    return out;
}

float fogParameter()
{
    return graphics != nullptr ? graphics->fogParams.y : 0.0f;
}

bool fogIsOn()
{
    return graphics != nullptr && graphics->getRenderFlags()->fogOn != 0;
}

// Corner i takes y from bit 0, x from bit 1 and z from bit 2, the far
// rectangle first, so the face normals come out as a box's.
void frustumCorner(int i, float nearD, float farD, float tanX, float tanY, Vec3& out)
{
    // Corner 0 is the lower left of the far rectangle, (-far * tanX, -far * tanY, -far), and
    // corner 7 the upper right of the near one. z is negative because the camera looks along its
    // own -z.
    const float d = (i & 4) ? nearD : farD;
    out.x = ((i & 2) ? 1.0f : -1.0f) * d * tanX;
    out.y = ((i & 1) ? 1.0f : -1.0f) * d * tanY;
    out.z = -d;
}

}  // namespace

BoundingVolume currentViewVolume;

Camera::Camera(Layer* owner) : layer(owner)
{
    className = "Camera";
    screenWidth = screenMetrics.screenWidth;
    screenHeight = screenMetrics.screenHeight;
    setIdentity(rotationMatrix);
    updateFieldOfView();
    updateRotationMatrix();
    updateMatrices();
    updateFieldOfView();
    if (graphics != nullptr) {
        // The object that received the listener is remembered, because the destructor may
        // unregister only while the global pointer still refers to that same object.
        listenedGraphics = graphics;
        graphics->addEventListener(IGraphics::kFogToggledEvent, FunctorWrapper(this, &Camera::onGraphicsFogChanged));
    }
}

Camera::~Camera()
{
    if (listenedGraphics != nullptr && listenedGraphics == graphics)
        listenedGraphics->removeEventListener(IGraphics::kFogToggledEvent,
                                              FunctorWrapper(this, &Camera::onGraphicsFogChanged));
    // Ends the tweens that write into shakeOffset and drops their listener, both of which refer to
    // this object.
    stopShake();
}

void Camera::setScreenSize(float screenW, float screenH)
{
    screenWidth = screenW;
    screenHeight = screenH;
    // A 2D camera centres itself at the distance where zoom 1 shows exactly the screen. For 480 by
    // 320 that is (240, 160) at z = 160 / 0.4142135, about 386.3, where half the visible height is
    // 160 again. A 3D camera keeps its position.
    if (!is3D)
        setPosition(screenW / 2.0f, screenH / 2.0f, (screenH / 2.0f) / kHalfFieldTangent);
    updateMatrices();
}

void Camera::setPosition(float px, float py, float pz)
{
    position = Vec3{px, py, pz};
}

void Camera::moveBy(float dx, float dy, float dz)
{
    position = Vec3{position.x + dx, position.y + dy, position.z + dz};
}

void Camera::setNearDistance(float distance)
{
    nearDistance = distance;
}

// Stores the far distance and passes it to the display objects of this layer. The draw distance
// paired with it is the far distance itself when the layer holds a fog-free object, otherwise the
// fog parameter. When neither value differs from the pair last handed out, the walk over the
// global object list is skipped.
void Camera::setFarDistance(float distance)
{
    const bool fogFree = layer != nullptr && layer->isFogFreeObjectPresent();
    const float drawDistance = fogFree ? distance : fogParameter();
    farDistance = distance;
    if (distance == nodeFarDistance && drawDistance == nodeFogDistance)
        return;
    // Both values are stored before the walk because DisplayObject::onCameraFarDistanceChanged
    // reads getFogDistance back from the camera.
    nodeFarDistance = distance;
    nodeFogDistance = drawDistance;
    for (DisplayObject* node = DisplayObject::allDisplayObjects.getFirst(); node;) {
        DisplayObject* next = DisplayObject::allDisplayObjects.getNext(node);
        if (layer != nullptr && node->getLayer() == layer)
            node->onCameraFarDistanceChanged(distance);
        node = next;
    }
}

void Camera::onGraphicsFogChanged(Event*)
{
    // Passing the unchanged far distance still has an effect when the fog parameter moved, since
    // setFarDistance compares the pair.
    setFarDistance(farDistance);
}

void Camera::updateFieldOfView()
{
    // Zoom 1 gives a half angle of 22.5 degrees, zoom 2 gives 11.25.
    const float half = (45.0f / zoom) / 2.0f * kDegrees;
    const float aspect = screenHeight != 0.0f ? screenWidth / screenHeight : 1.0f;
    // On a 3D screen narrower than 2:3 the horizontal field stays what a 2:3 screen has and the
    // vertical one grows instead. At aspect 0.5, tanY becomes tan(half) / 0.75 and tanX 0.6667 *
    // tan(half), so their ratio is still 0.5.
    if (is3D && (orientationFlags & 1) != 0 && aspect < 0.66667f) {
        tanX = 0.666667f * std::tan(half);
        tanY = std::tan(half) / (1.5f * aspect);
    } else {
        tanY = std::tan(half);
        tanX = aspect * tanY;
    }
    halfAngleX = std::atan(tanX);
    halfAngleY = std::atan(tanY);
    secX = 1.0f / std::cos(halfAngleX);
    secY = 1.0f / std::cos(halfAngleY);
    nearCopy = nearDistance;
    nearPlaneWidth = 2.0f * nearDistance * tanX;
    nearPlaneHeight = 2.0f * nearDistance * tanY;
    aspectX = tanX;
    aspectY = tanY;
}

// Recomputes sines and cosines just for the angles that differ from the cached ones, then rebuilds
// the matrix and the three axes. rotationDirty forces a rebuild from the cached values; this
// method leaves it set, and updateMatrices clears it. Roll below 0.001 degrees counts as zero.
bool Camera::updateRotationMatrix()
{
    const float angleZ = std::fabs(rotationZ) < 0.001f ? 0.0f : rotationZ;
    bool changed = rotationDirty;
    if (rotationX != cachedAngleX) {
        cachedAngleX = rotationX;
        sinAX = std::sin(-rotationX * kDegrees);
        cosAX = std::cos(-rotationX * kDegrees);
        changed = true;
    }
    if (rotationY != cachedAngleY) {
        cachedAngleY = rotationY;
        sinAY = std::sin(-rotationY * kDegrees);
        cosAY = std::cos(-rotationY * kDegrees);
        changed = true;
    }
    if (angleZ != cachedAngleZ) {
        cachedAngleZ = angleZ;
        sinAZ = std::sin(-angleZ * kDegrees);
        cosAZ = std::cos(-angleZ * kDegrees);
        changed = true;
    }
    if (!changed)
        return false;
    // The product turns a vector about z first, then x, then y, with the angles negated. With
    // rotationY at 90 and the others 0, sy is -1 and cy 0, so back is (-1, 0, 0) and the camera
    // looks along +x.
    const float sx = sinAX, cx = cosAX, sy = sinAY, cy = cosAY, sz = sinAZ, cz = cosAZ;
    float* m = rotationMatrix.m;  // column-major: m[c * 3 + r]
    m[0] = cy * cz + sy * sx * sz;
    m[3] = sy * sx * cz - cy * sz;
    m[6] = sy * cx;
    m[1] = cx * sz;
    m[4] = cx * cz;
    m[7] = -sx;
    m[2] = cy * sx * sz - sy * cz;
    m[5] = sy * sz + cy * sx * cz;
    m[8] = cy * cx;
    right = axis(rotationMatrix, 0);
    up = axis(rotationMatrix, 1);
    back = axis(rotationMatrix, 2);
    return true;
}

void Camera::computeViewFrustum()
{
    Vec3* corners = viewFrustum.corners;
    for (int i = 0; i < 8; ++i)
        frustumCorner(i, nearDistance, farDistance, tanX, tanY, corners[i]);
    viewFrustum.min = corners[0];
    viewFrustum.max = corners[7];
    viewFrustum.computeNormals();
}

void Camera::computeWorldFrustum()
{
    // Local z is negative, so adding back * z moves the corner forward from the eye. The eye
    // already contains the shake offset, which makes this volume shake with the picture.
    for (int i = 0; i < 8; ++i) {
        Vec3 local;
        frustumCorner(i, nearDistance, farDistance, tanX, tanY, local);
        worldFrustum.corners[i] = Vec3{eye.x + right.x * local.x + up.x * local.y + back.x * local.z,
                                       eye.y + right.y * local.x + up.y * local.y + back.y * local.z,
                                       eye.z + right.z * local.x + up.z * local.y + back.z * local.z};
    }
    worldFrustum.min = worldFrustum.corners[0];
    worldFrustum.max = worldFrustum.corners[7];
    worldFrustum.computeNormals();
}

void Camera::updateMatrices()
{
    if (graphics != nullptr && graphics->shadowMode == 1)
        infiniteFar = true;
    const float fogParam = fogParameter();
    const bool fogOn = fogIsOn();
    const float rotation = interfaceRotation;
    // Sizes are compared as whole numbers, so a change from 320.0 to 320.4 alone causes no
    // rebuild.
    const int32_t screenW = static_cast<int32_t>(screenWidth);
    const int32_t screenH = static_cast<int32_t>(screenHeight);
    bool projectionDue = farDistance != lastFar || nearDistance != lastNear || zoom != lastZoom ||
                         screenW != lastScreenWidth || screenH != lastScreenHeight || fogParam != lastFogParameter ||
                         fogOn != lastFogOn || infiniteFar != lastInfiniteFar || rotation != lastInterfaceRotation;
    if (graphics != nullptr && graphics->shadowMode == 2 && graphics->cascadedShadowMaps != 0)
        projectionDue = true;
    bool rebuilt = false;
    bool zoomChanged = false;
    if (projectionDue) {
        // The clamp is written back into the public field before the comparison, so a zoom of 0.2
        // becomes 0.55 and counts as changed only if the last value was another one.
        if (zoom < kMinimumZoom)
            zoom = kMinimumZoom;
        zoomChanged = zoom != lastZoom;
        // Has to be read before lastNear and lastFar are overwritten below.
        const bool depthRangeChanged = nearDistance != lastNear || farDistance != lastFar;
        lastFar = farDistance;
        lastNear = nearDistance;
        lastZoom = zoom;
        lastScreenWidth = screenW;
        lastScreenHeight = screenH;
        lastFogParameter = fogParam;
        lastFogOn = fogOn;
        lastInfiniteFar = infiniteFar;
        lastInterfaceRotation = rotation;
        updateFieldOfView();
        if (depthRangeChanged)
            computeViewFrustum();
        matrixPerspective(projection, tanX, tanY, nearDistance, farDistance);
        float* p = projection.m;
        // Replaces the depth terms by their limit for an endless far plane. Clip z becomes d - 2 *
        // near and w becomes d at distance d, so with near 6 the quotient is -1 at 6, 0 at 12, and
        // approaches 1 without reaching it.
        if (infiniteFar) {
            p[10] = -1.0f;
            p[11] = -1.0f;
            p[14] = -2.0f * nearDistance;
            p[15] = 0.0f;
        }
        // Rotates the clip-space x and y rows by the interface rotation. At 90 degrees the new x
        // is the old y and the new y the negated old x, which worldToScreen undoes later.
        if (std::fabs(rotation) >= 0.01f) {
            const float c = std::cos(rotation * kDegrees);
            const float s = std::sin(rotation * kDegrees);
            for (int j = 0; j < 4; ++j) {
                const float row0 = p[j * 4];
                const float row1 = p[j * 4 + 1];
                p[j * 4] = c * row0 + s * row1;
                p[j * 4 + 1] = c * row1 - s * row0;
            }
        }
        rebuilt = true;
    }
    // While a shake runs the view counts as due on each call, because the tweens move shakeOffset
    // without touching position.
    const bool viewDue = position.x != lastViewPosition.x || position.y != lastViewPosition.y ||
                         position.z != lastViewPosition.z || shakeActive || rotationDirty;
    eye = sub(position, shakeOffset);
    const bool rotationChanged = updateRotationMatrix();
    // A zoom change alone leaves the view matrix as it was, but the world frustum built here
    // depends on tanX and tanY.
    if (viewDue || rotationChanged || zoomChanged) {
        float* v = view.m;
        const Vec3 axes[3] = {right, up, back};
        // The inverse of a rotation is its transpose, so the axes become rows, and the translation
        // is the eye projected on each axis and negated.
        for (int r = 0; r < 3; ++r) {
            v[0 * 4 + r] = axes[r].x;
            v[1 * 4 + r] = axes[r].y;
            v[2 * 4 + r] = axes[r].z;
            v[3 * 4 + r] = -dot(axes[r], eye);
        }
        v[3] = v[7] = v[11] = 0.0f;
        v[15] = 1.0f;
        computeWorldFrustum();
        rotationDirty = false;
        lastViewPosition = position;
        rebuilt = true;
    }
    if (rebuilt)
        matrixMultiply(viewProjection, view, projection);
}

void Camera::getAxes(Vec3& forward, Vec3& upAxis, Vec3& rightAxis)
{
    updateRotationMatrix();
    forward = Vec3{-back.x, -back.y, -back.z};
    upAxis = up;
    rightAxis = right;
}

Vec3 Camera::getForward()
{
    updateRotationMatrix();
    return Vec3{-back.x, -back.y, -back.z};
}

Vec3 Camera::getUp()
{
    updateRotationMatrix();
    return up;
}

Vec3 Camera::screenToWorldDirection(float screenX, float screenY)
{
    updateMatrices();
    const float halfW = screenWidth / 2.0f;
    const float halfH = screenHeight / 2.0f;
    // Scales the distance from the screen centre to the near rectangle. The centre of the screen
    // gives a = b = 0 and so the forward axis times the near distance.
    const float a = (screenX - halfW) / halfW * (nearPlaneWidth / 2.0f);
    const float b = (screenY - halfH) / halfH * (nearPlaneHeight / 2.0f);
    const float n = nearDistance;
    return Vec3{right.x * a + up.x * b - back.x * n, right.y * a + up.y * b - back.y * n,
                right.z * a + up.z * b - back.z * n};
}

Vec2 Camera::worldToScreen(float px, float py, float pz)
{
    updateMatrices();
    const Vec4 c = clip(viewProjection, px, py, pz);
    // Only w = 0 is caught, to avoid the division. A point behind the camera still gets a
    // position, so callers who care ask isInFront as well.
    if (c.w == 0.0f)
        return Vec2{-1.0f, -1.0f};
    const float width = screenMetrics.frameScreenWidth;
    const float height = screenMetrics.frameScreenHeight;
    const float sx = width * (c.x / c.w * 0.5f + 0.5f);
    const float sy = height * (c.y / c.w * 0.5f + 0.5f);
    const float rotation = interfaceRotation;
    // Undoes the interface rotation contained in the projection: at 90 degrees the unrotated x
    // runs against sy and the unrotated y along sx.
    if (std::fabs(rotation - 90.0f) < 0.01f)
        return Vec2{height - sy, sx};
    if (std::fabs(rotation + 90.0f) < 0.01f)
        return Vec2{sy, width - sx};
    if (std::fabs(rotation) < 0.01f)
        return Vec2{sx, sy};
    return Vec2{sy, sx};
}

void Camera::worldToScreenPixels(float px, float py, float pz, int32_t& outX, int32_t& outY)
{
    updateMatrices();
    const Vec4 c = clip(viewProjection, px, py, pz);
    if (c.w == 0.0f) {
        outX = -1;
        outY = -1;
        return;
    }
    const float width = static_cast<float>(screenMetrics.surfaceWidth);
    const float height = static_cast<float>(screenMetrics.surfaceHeight);
    const int32_t sx = static_cast<int32_t>(width * (c.x / c.w * 0.5f + 0.5f));
    const int32_t sy = static_cast<int32_t>(height * (c.y / c.w * 0.5f + 0.5f));
    const int32_t w = static_cast<int32_t>(width);
    const int32_t h = static_cast<int32_t>(height);
    const float rotation = interfaceRotation;
    if (std::fabs(rotation - 90.0f) < 0.01f) {
        outX = h - sy;
        outY = sx;
    } else if (std::fabs(rotation + 90.0f) < 0.01f) {
        outX = sy;
        outY = w - sx;
    } else if (std::fabs(rotation) < 0.01f) {
        outX = sx;
        outY = sy;
    } else {
        outX = sy;
        outY = sx;
    }
}

bool Camera::isInFront(float px, float py, float pz)
{
    updateMatrices();
    const float* v = view.m;
    // This is the third row of the view matrix, the camera-space z, which is negative in front of
    // the camera.
    return v[2] * px + v[6] * py + v[10] * pz + v[14] < 0.0f;
}

bool Camera::isInFrustum(float px, float py, float pz)
{
    updateMatrices();
    const Vec4 c = clip(viewProjection, px, py, pz);
    // A negative w fails by itself, since no x can be at least 1 and at most -1 when w is -1.
    return -c.w <= c.x && c.x <= c.w && -c.w <= c.y && c.y <= c.w && -c.w <= c.z && c.z <= c.w;
}

bool Camera::isInFrustumXY(float px, float py, float pz)
{
    updateMatrices();
    const Vec4 c = clip(viewProjection, px, py, pz);
    return -c.w <= c.x && c.x <= c.w && -c.w <= c.y && c.y <= c.w;
}

// Tests a sphere against the depth slab and the four side planes, with the radius given in world
// units. It measures from position, so a shake does not change the result. With near 6, farLimit
// 106 and radius 10, depths from -4 to 116 pass the first test. A side plane leans by the half
// angle, so the radius counts times the secant when measured along the axis.
bool Camera::isSphereOutside(const Vec3& localCentre, const Matrix4& worldMatrix, float radius, float farLimit)
{
    updateMatrices();
    Vec3 centre;
    matrixTransformPoint(centre, localCentre, worldMatrix);
    const Vec3 d = sub(centre, position);
    const Vec3 forward{-back.x, -back.y, -back.z};
    const float depth = dot(d, forward);
    const float middle = (nearDistance + farLimit) / 2.0f;
    if (std::fabs(depth - middle) > (middle - nearDistance) + radius)
        return true;
    if (std::fabs(dot(d, up)) > depth * tanY + secY * radius)
        return true;
    return std::fabs(dot(d, right)) > depth * tanX + secX * radius;
}

// True only when the whole sphere lies between the limits along the forward axis; the side planes
// are not looked at. A sphere wider than the range makes the right side negative and never fits.
bool Camera::isSphereWithinDepthRange(float cx, float cy, float cz, float radius, float nearLimit, float farLimit)
{
    updateMatrices();
    const Vec3 forward{-back.x, -back.y, -back.z};
    const float depth = dot(Vec3{cx - position.x, cy - position.y, cz - position.z}, forward);
    const float middle = (nearLimit + farLimit) / 2.0f;
    return std::fabs(depth - middle) <= (middle - nearLimit) - radius;
}

// ---- shake ------------------------------------------------------------------

void Camera::shake(int32_t steps, float amplitude, float duration)
{
    startShake(0, 0, steps, 0.0f, 0.0f, 0.0f, amplitude, duration);
}

void Camera::startShake(int32_t mode, int32_t spreadDegrees, int32_t steps, float px, float py, float pz,
                        float amplitude, float duration)
{
    // A running shake ends before the arguments are checked, so a call with 0 steps just stops it.
    // The negated amplitude test also rejects NaN.
    if (shakeActive)
        stopShake();
    if (steps <= 0 || !(amplitude > 0.0f) || steps > kMaxShakeSteps)
        return;
    const float fps = framesPerSecond;
    // Steps no longer than one frame are stretched: 10 steps in 0.1 at 60 frames per second become
    // 10 / 59, about 0.17.
    if (duration / static_cast<float>(steps) <= 1.0f / fps)
        duration = static_cast<float>(steps) / (fps - 1.0f);
    shakeAmplitude = amplitude;
    shakeDuration = duration;
    // There is one leg more than there are steps, the last one returning to zero. 4 steps over 1
    // second make 5 legs of 0.2.
    shakeStepTime = duration / static_cast<float>(steps + 1);
    shakeFramesPerStep = static_cast<int32_t>(shakeStepTime * 30.0f);
    for (int32_t i = 0; i < steps; ++i) {
        Vec3& offset = shakeOffsets[i];
        if (mode == 0) {
            offset.x = randomFloat(-amplitude, amplitude);
            offset.y = randomFloat(-amplitude, amplitude);
            offset.z = randomFloat(-amplitude, amplitude);
            continue;
        }
        Vec3 direction = mode == 1 ? Vec3{position.x - px, position.y - py, position.z - pz} : Vec3{px, py, pz};
        if (spreadDegrees > 0) {
            const float aboutX = static_cast<float>(randomInt(0, 2 * spreadDegrees) - spreadDegrees) * kDegrees;
            const float aboutY = static_cast<float>(randomInt(0, 2 * spreadDegrees) - spreadDegrees) * kDegrees;
            const float ax = std::cos(aboutX), bx = std::sin(aboutX);
            direction = Vec3{direction.x, ax * direction.y - bx * direction.z, bx * direction.y + ax * direction.z};
            const float ay = std::cos(aboutY), by = std::sin(aboutY);
            direction = Vec3{ay * direction.x + by * direction.z, direction.y, -by * direction.x + ay * direction.z};
        }
        // Scaled to exactly the amplitude; a zero direction, as when mode 1 is given the camera's
        // own position, yields a zero offset instead of a division by zero.
        const float length = std::sqrt(dot(direction, direction));
        const float scale = length > 0.0f ? amplitude / length : 0.0f;
        offset = Vec3{direction.x * scale, direction.y * scale, direction.z * scale};
    }
    shakeOffsets[steps] = Vec3{};
    shakeStepCount = steps;
    shakeStepIndex = 0;
    // Set before the first leg starts, because onShakeStepDone ignores events while this is false.
    shakeActive = true;
    startShakeLeg();
}

void Camera::startShakeLeg()
{
    const Vec3& target = shakeOffsets[shakeStepIndex];
    tweenFloat(this, 0, &shakeOffset.x, true, shakeStepTime, target.x, 0.0f);
    tweenFloat(this, 0, &shakeOffset.y, true, shakeStepTime, target.y, 0.0f);
    // The three tweens share one duration, so listening to the z tween alone is enough to learn
    // that the leg is over.
    Animation* last = tweenFloat(this, 0, &shakeOffset.z, true, shakeStepTime, target.z, 0.0f);
    if (last != nullptr)
        last->addEventListener(Animation::kFinished, FunctorWrapper(this, &Camera::onShakeStepDone));
}

void Camera::onShakeStepDone(Event*)
{
    if (!shakeActive)
        return;
    ++shakeStepIndex;
    // With 4 steps the legs have indices 0 to 4, and the shake ends when the index reaches 5.
    if (shakeStepIndex > shakeStepCount) {
        stopShake();
        return;
    }
    stopAnimationsOfField(this, &shakeOffset.x, true);
    stopAnimationsOfField(this, &shakeOffset.y, true);
    stopAnimationsOfField(this, &shakeOffset.z, true);
    startShakeLeg();
}

void Camera::stopShake()
{
    shakeActive = false;
    shakeStepCount = 0;
    shakeOffset = Vec3{};
    if (Animation* running = findTweenOn(this, &shakeOffset.z))
        if (EventDispatcher* dispatcher = running->getDispatcher())
            dispatcher->removeListenersOfObject(this);
    stopAnimationsOfField(this, &shakeOffset.x, true);
    stopAnimationsOfField(this, &shakeOffset.y, true);
    stopAnimationsOfField(this, &shakeOffset.z, true);
    // With shakeActive false and position unchanged nothing else would mark the view as due, and
    // it would keep the last offset.
    rotationDirty = true;
}
