/*
 * Registers lights under small ids, moves and animates them, ranks them against a point and packs
 * their values into floats for the shaders. update() has to run before a light is tested or packed
 * in a frame: it advances the flicker, rebuilds the field rotation, normalises the direction and
 * keeps the fade range from being empty. affectsPoint then decides whether a light reaches a
 * sphere and leaves ranking values behind. The three compute methods differ in the space they work
 * in and share fillParameters for the layout. Attached lights take their position from a node
 * through a global event.
 */
#include "velmar/engine/scene/Light.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/core/ScheduledCallManager.h"
#include "velmar/engine/drawables/Model.h"
#include "velmar/engine/graphics/GraphicsMatrices.h"
#include "velmar/engine/graphics/ShaderCamera.h"
#include "velmar/engine/math/MatrixMath.h"
#include "velmar/engine/math/Random.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/DisplayObject.h"
#include "velmar/engine/scene/Layer.h"
#include "velmar/engine/text/StringHelpers.h"
#include "velmar/io/Data.h"

namespace {

constexpr int32_t kAfterUpdateEvent = 15;
constexpr float kDegrees = 3.14159265358979323846f / 180.0f;

// Bits of the deferred-light key.
constexpr int kPositionalBit = 3;
constexpr int kBlinnPhongBit = 6;
constexpr int kFalloffExponentBit = 10;
constexpr int kLightBounceBit = 11;
constexpr int kSkyLightFactorBit = 12;
constexpr int kSpecularityBit = 17;
constexpr int kSpotBit = 22;

float dot(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec3 sub(const Vec3& a, const Vec3& b)
{
    return Vec3{a.x - b.x, a.y - b.y, a.z - b.z};
}

float length(const Vec3& v)
{
    return std::sqrt(dot(v, v));
}

// A zero vector comes back unchanged instead of being divided by zero.
Vec3 normalised(const Vec3& v)
{
    const float l = length(v);
    return l > 0.0f ? Vec3{v.x / l, v.y / l, v.z / l} : v;
}

// The matrix is stored by columns, so a row is read in steps of three: row 2 is m[2], m[5] and
// m[8].
Vec3 fieldRow(const Matrix3& m, int row)
{
    return Vec3{m.m[row], m.m[3 + row], m.m[6 + row]};
}

// Null means the key is absent. The pointer leads into data's own children, so it must not outlive
// them.
const Data* childOf(const Data* data, const char* key)
{
    auto it = data->children.find(key);
    return it == data->children.end() ? nullptr : &it->second;
}

}  // namespace

Light* Light::getLight(int32_t id)
{
    ShaderLight* entry = findShaderLight(id);
    // The cast relies on table entries being Light objects, as the constructor registers itself
    // there.
    return entry != nullptr ? static_cast<Light*>(entry) : nullptr;
}

Light::Light(LightType type)
{
    className = "Light";
    // The lowest free id wins: with 1 and 2 taken the light gets 3. When all own ids are in use it
    // keeps kSharedId and replaces whatever light was registered under it.
    lightId = kSharedId;
    for (int32_t id = 1; id <= kLastOwnId; ++id) {
        if (findShaderLight(id) == nullptr) {
            lightId = id;
            break;
        }
    }
    setShaderLight(lightId, this);
    lightType = type;
    setIdentity(fieldRotation);
    setIdentity(volumeModelMatrix);
    updateTypeKey();
    deferredKey.setBit(kBlinnPhongBit, blinnPhong);
    deferredKey.setBit(kLightBounceBit, lightBounce);
    deferredKey.setBit(kSkyLightFactorBit, skyLightFactor);
    deferredKey.setBit(kSpecularityBit, specularity);
    // The exponent bit is set when the value is at least 0.01 away from 1: 1.005 leaves it clear,
    // 1.02 sets it.
    deferredKey.setBit(kFalloffExponentBit, std::fabs(falloffExponent - 1.0f) >= 0.01f);
}

Light::~Light()
{
    if (layer != nullptr)
        layer->removeLight(this);
    // Lights that share kSharedId overwrite one another's entry, so an older one must not clear
    // the entry of a newer one.
    if (findShaderLight(lightId) == this)
        setShaderLight(lightId, nullptr);
    volumeIndices.clear();
    volumeVertices.clear();
    // The listener holds this object's address and has to go before the object does.
    if (attachmentListening)
        removeGlobalEventListener(kAfterUpdateEvent, FunctorWrapper(this, &Light::updateAttachedPosition));
}

void Light::release(int flags)
{
    if (layer != nullptr) {
        // A light in a layer is deleted through that layer, and flags is not passed on in this
        // case.
        layer->deleteLight(this);
        return;
    }
    EventDispatcher::release(flags);
}

std::string Light::toString() const
{
    return EventDispatcher::toString() + ":" + intToString(lightType);
}

void Light::setLightType(LightType type)
{
    lightType = type;
    updateTypeKey();
}

void Light::setColor(uint8_t red, uint8_t green, uint8_t blue)
{
    colorR = red;
    colorG = green;
    colorB = blue;
}

// Clears this light's own links only; neighbours in the lists are not changed and may still point
// here.
void Light::reset()
{
    enabled = false;
    activeNext = nullptr;
    activeLinked = false;
    rankPrevious = nullptr;
    rankNext = nullptr;
}

// Point lights are positional without the spot bit, spots have both and directional lights have
// neither.
void Light::updateTypeKey()
{
    switch (lightType) {
    case kLightDirectional:
        deferredKey.setBit(kPositionalBit, false);
        deferredKey.setBit(kSpotBit, false);
        break;
    case kLightSpot:
        deferredKey.setBit(kPositionalBit, true);
        deferredKey.setBit(kSpotBit, true);
        break;
    case kLightPoint:
        deferredKey.setBit(kPositionalBit, true);
        deferredKey.setBit(kSpotBit, false);
        break;
    default:
        break;
    }
}

// Keys that are absent leave their members as they were, so data can be applied on top of earlier
// values.
void Light::applyData(Data* data)
{
    if (data == nullptr)
        return;
    auto readFloat = [data](const char* key, float& member) {
        if (const Data* node = childOf(data, key))
            member = node->floatValue;
    };
    readFloat("x", x);
    readFloat("y", y);
    readFloat("z", z);
    readFloat("rotationX", rotationX);
    readFloat("rotationY", rotationY);
    if (const Data* node = childOf(data, "lightType")) {
        const std::string& t = node->text;
        // Text other than p, s or df gives a plain directional light.
        lightType = t == "p" ? kLightPoint : t == "s" ? kLightSpot : t == "df" ? kLightDirectionalField
                                                                                 : kLightDirectional;
    }
    const Data* start = childOf(data, "fadeStart");
    const Data* end = childOf(data, "fadeEnd");
    // The fade distances are taken as a pair, when both are present and not negative. An end that
    // does not exceed the start is moved one unit past it: 50 and 40 become 50 and 51.
    if (start != nullptr && end != nullptr && start->floatValue >= 0.0f && end->floatValue >= 0.0f) {
        fadeStart = start->floatValue;
        fadeEnd = fadeStart >= end->floatValue ? fadeStart + 1.0f : end->floatValue;
    }
    readFloat("width", width);
    readFloat("dirX", directionX);
    readFloat("dirY", directionY);
    readFloat("dirZ", directionZ);
    if (const Data* node = childOf(data, "colorR"))
        colorR = static_cast<uint8_t>(node->intValue);
    if (const Data* node = childOf(data, "colorG"))
        colorG = static_cast<uint8_t>(node->intValue);
    if (const Data* node = childOf(data, "colorB"))
        colorB = static_cast<uint8_t>(node->intValue);
    if (const Data* node = childOf(data, "priority"))
        priority = node->intValue;
    if (const Data* node = childOf(data, "categories")) {
        // Bit numbers separated by commas are added to the categories already set: "0,3" adds 1
        // and 8. Parts without a leading number, or outside 0 to 31, are ignored.
        for (const std::string& part : splitString(node->text, ",")) {
            char* stop = nullptr;
            const long bit = std::strtol(part.c_str(), &stop, 10);
            if (stop == part.c_str() || bit < 0 || bit > 31)
                continue;
            categories |= 1u << bit;
        }
        // A light whose list yields nothing falls back to category bit 0.
        if (categories == 0)
            categories = 1;
    }
}

// ---- animation and attachment -------------------------------------------------

void Light::fadeIn(float duration, float delay)
{
    // The present intensity is the goal and must be read before it is zeroed. Calling this halfway
    // through another fade would take the partial value as the goal.
    const float target = intensity;
    intensity = 0.0f;
    tweenFloat(this, 2, &intensity, true, duration, target, delay);
}

void Light::fadeOut(bool removeAfterwards, float duration, float delay)
{
    tweenFloat(this, 2, &intensity, delay == 0.0f, duration, 0.0f, delay);
    // Removal waits for the whole fade: a delay of 0.5 and a duration of 2 give 2.5 seconds.
    if (removeAfterwards)
        removeAfter(delay + duration);
}

void Light::removeAfter(float seconds)
{
    scheduleCall(FunctorWrapper(this, &Light::remove), nullptr, seconds);
}

void Light::remove()
{
    // Goes through release so that a light in a layer is deleted by that layer.
    release(1);
}

void Light::listenForAttachment()
{
    // Attaching again while already following a node must not register a second listener.
    if (attachmentListening)
        return;
    attachmentListening = true;
    addGlobalEventListener(kAfterUpdateEvent, FunctorWrapper(this, &Light::updateAttachedPosition));
}

void Light::attachTo(DisplayObject* node, bool releaseWithNodeFlag, float offsetX, float offsetY, float offsetZ)
{
    attachedNode.setTarget(node);
    // Clears the point name left by an earlier attachToPart, so that the light follows the node
    // itself.
    attachPointName.clear();
    attachOffsetX = offsetX;
    attachOffsetY = offsetY;
    attachOffsetZ = offsetZ;
    releaseWithNode = releaseWithNodeFlag;
    listenForAttachment();
}

void Light::attachToPart(DisplayObject* node, const std::string& pointName, bool releaseWithNodeFlag, float offsetX,
                         float offsetY, float offsetZ)
{
    // Has to come before the name is stored, because attachTo clears it.
    attachTo(node, releaseWithNodeFlag, offsetX, offsetY, offsetZ);
    attachPointName = pointName;
}

void Light::updateAttachedPosition(Event*)
{
    ReferenceObject* target = attachedNode.getTarget();
    // Reached when the node is gone, or when null was attached. Listening ends before release,
    // which may destroy this light, so nothing may touch its members afterwards.
    if (target == nullptr) {
        attachmentListening = false;
        removeGlobalEventListener(kAfterUpdateEvent, FunctorWrapper(this, &Light::updateAttachedPosition));
        if (releaseWithNode)
            release(1);
        return;
    }
    DisplayObject* node = static_cast<DisplayObject*>(target);
    Vec3 global;
    if (!attachPointName.empty()) {
        // Named points belong to models; other nodes have none to follow.
        auto* model = dynamic_cast<Model*>(node);
        // The light keeps its last position and goes on listening.
        if (model == nullptr)
            return;
        global = model->getAttachmentPointPosition(attachPointName, true);
    } else {
        global = node->localToGlobal(Vec3{}, false);
    }
    // The offsets are added along the global axes, so they do not turn with the node.
    x = global.x + attachOffsetX;
    y = global.y + attachOffsetY;
    z = global.z + attachOffsetZ;
}

void Light::updateShadowCascades() {}

bool Light::isInShadowCascade()
{
    return false;
}

// ---- per frame ----------------------------------------------------------------

bool Light::update()
{
    // A light that is off or nearly dark returns before the animation code, so its flicker and
    // turning stand still meanwhile.
    if (!enabled || intensity < 0.01f)
        return false;
    float* p = shaderParameters;
    p[0] = static_cast<float>(colorR) / 255.0f;
    p[1] = static_cast<float>(colorG) / 255.0f;
    p[2] = static_cast<float>(colorB) / 255.0f;
    const float f = diffuseFactor * intensity;
    // ambientFraction splits the diffuse strength between two slots that add up to f: with f = 2
    // and a fraction of 0.25 they hold 0.5 and 1.5. The specular strength below does not include
    // diffuseFactor.
    p[3] = ambientFraction * f;
    p[4] = f * (1.0f - ambientFraction);
    p[5] = specularFactor * intensity;
    p[6] = shadowColorR / 255.0f;
    p[7] = shadowColorG / 255.0f;
    p[8] = shadowColorB / 255.0f;
    // fillParameters divides by the difference of these two, so it must not be zero.
    if (fadeStart >= fadeEnd)
        fadeEnd = fadeStart + 0.1f;

    // The flicker goes through three phases counted in updates: 0 picks a waiting time, 1 waits
    // and then draws up the dark frames, 2 plays them and returns to 0. The phase changes once the
    // counter has reached the phase length.
    if (animationMode == 1) {
        auto darkStep = [this]() {
            darkNow = false;
            // darkFrames is sorted and free of duplicates, so comparing the front entry is enough;
            // it is dropped once used.
            if (!darkFrames.empty() && darkFrames.front() == flickerCounter) {
                darkFrames.erase(darkFrames.begin());
                darkNow = true;
            }
        };
        if (flickerCounter >= flickerPhaseLength) {
            if (flickerPhase == 2) {
                flickerCounter = 0;
                // A length of zero makes the next update pass the test above at once and pick a
                // new waiting time.
                flickerPhaseLength = 0;
                darkFrames.clear();
                flickerPhase = 0;
            } else if (flickerPhase == 1) {
                flickerPhaseLength = randomInt(flickerLengthMin, flickerLengthMax);
                flickerCounter = 0;
                const int32_t count = randomInt(darkCountMin, darkCountMax);
                darkFrames.clear();
                // The length check keeps the random range from becoming 0 to -1 when the phase is
                // empty.
                for (int32_t i = 0; i < count && flickerPhaseLength > 0; ++i)
                    darkFrames.push_back(randomInt(0, flickerPhaseLength - 1));
                std::sort(darkFrames.begin(), darkFrames.end());
                // With 2, 2, 5 the second 2 would stay at the front after the counter had moved
                // on, and 5 would not be reached.
                darkFrames.erase(std::unique(darkFrames.begin(), darkFrames.end()), darkFrames.end());
                flickerPhase = 2;
                // Handles frame 0 here, because the next update raises the counter to 1 before it
                // looks.
                darkStep();
            } else {
                flickerPhaseLength = randomInt(waitLengthMin, waitLengthMax);
                flickerCounter = 0;
                flickerPhase = 1;
            }
        } else {
            ++flickerCounter;
            if (flickerPhase == 2)
                darkStep();
        }
    } else if (animationMode == 2) {
        // The speeds are degrees per update, not per second.
        rotationX += turnSpeedX;
        rotationY += turnSpeedY;
    }

    if (lightType == kLightDirectionalField) {
        const float a = rotationX * kDegrees;
        const float b = rotationY * kDegrees;
        const float sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b);
        // This is the turn about x multiplied by the turn about y. Its rows serve as the axes of
        // the field: with both angles 0 they are x, y and z, and with rotationY at 90 row 2 points
        // along -x.
        float* m = fieldRotation.m;  // row r, column c at m[c * 3 + r]
        m[0] = cb;
        m[3] = 0.0f;
        m[6] = sb;
        m[1] = sb * sa;
        m[4] = ca;
        m[7] = -cb * sa;
        m[2] = -sb * ca;
        m[5] = sa;
        m[8] = cb * ca;
    }
    if (lightType == kLightDirectional || lightType == kLightSpot || lightType == kLightDirectionalField) {
        const Vec3 d = normalised(Vec3{directionX, directionY, directionZ});
        directionX = d.x;
        directionY = d.y;
        directionZ = d.z;
    }
    return true;
}

// Tests a sphere around point and, on success, stores rankFacing and rankDistance in the light,
// replacing those of the previous call. cameraDistance is a divisor and must not be zero.
bool Light::affectsPoint(const Vec3& point, float radius, float cameraDistance)
{
    Vec3 eye;
    if (layer != nullptr && layer->getCamera() != nullptr)
        eye = layer->getCamera()->position;
    const Vec3 position{x, y, z};
    const Vec3 direction{directionX, directionY, directionZ};
    switch (lightType) {
    case kLightPoint:
    case kLightSpot: {
        // With a fadeEnd of 100 and a radius of 10, a strict light needs the centre within 90, so
        // that the whole sphere is in range; otherwise 110 is enough to touch it. A spot's cone is
        // not tested here.
        const float reach = strictRange ? fadeEnd - radius : fadeEnd + radius;
        const Vec3 toLight = sub(position, point);
        const float distance = length(toLight);
        if (!(distance < reach))
            return false;
        // If cameraDistance is the distance from eye to point, this is a cosine: 1 when the light
        // lies straight behind the point as seen from the eye, -1 when it lies back towards the
        // eye.
        rankFacing = dot(sub(point, eye), toLight) / (distance * cameraDistance);
        rankDistance = distance;
        return true;
    }
    case kLightDirectionalField: {
        const Vec3 offset = sub(point, position);
        const Vec3 r0 = fieldRow(fieldRotation, 0);
        const Vec3 r1 = fieldRow(fieldRotation, 1);
        const Vec3 r2 = fieldRow(fieldRotation, 2);
        // Finds the nearest place in the field, which is limited to width along row 0 and to
        // fadeEnd along row 2 but unlimited along row 1. With a width of 50, a point 70 along row
        // 0 and otherwise inside is 20 away, so a radius of 25 is affected and 15 is not.
        const float u = std::clamp(dot(offset, r0), 0.0f, width);
        const float v = dot(offset, r1);
        const float w = std::clamp(dot(offset, r2), 0.0f, fadeEnd);
        const Vec3 nearest{position.x + u * r0.x + v * r1.x + w * r2.x, position.y + u * r0.y + v * r1.y + w * r2.y,
                           position.z + u * r0.z + v * r1.z + w * r2.z};
        if (length(sub(nearest, point)) > radius)
            return false;
        // The minus turns the direction of travel into the direction towards the light, which
        // matches the sign used for point lights.
        rankFacing = -dot(sub(point, eye), direction) / cameraDistance;
        rankDistance = 0.0f;
        return true;
    }
    case kLightDirectional:
        // There is no range test, since a directional light reaches all points.
        rankFacing = -dot(sub(point, eye), direction) / cameraDistance;
        rankDistance = 0.0f;
        return true;
    default:
        return false;
    }
}

Light* Light::findShadowLight()
{
    // No light casts shadows, so the shadow-light list stays empty.
    return nullptr;
}

// ---- shader parameters ----------------------------------------------------------

void Light::fillParameters(const Vec3& pos, const Vec3& dir, const Vec3& row, float distanceScale)
{
    // A dark flicker frame swaps in its own fade range and leaves the colours alone.
    float s = darkNow && animationMode == 1 ? darkFadeStart : fadeStart;
    float e = darkNow && animationMode == 1 ? darkFadeEnd : fadeEnd;
    s /= distanceScale;
    e /= distanceScale;
    // k is the slope of a linear fade: -k * d + s * k + 1 is 1 at distance s and 0 at e. With s =
    // 20 and e = 100, k is 0.0125, the constant is 1.25 and a distance of 60 gives 0.5.
    const float k = 1.0f / (e - s);
    float* g = parameterMatrix;
    // Slots that a type does not use must not keep values from an earlier fill.
    std::fill(g, g + 16, 0.0f);
    switch (lightType) {
    case kLightDirectional:
        g[0] = dir.x;
        g[1] = dir.y;
        g[2] = dir.z;
        g[4] = 1.0f;
        g[11] = -100.0f;
        break;
    case kLightPoint:
    case kLightSpot:
        g[0] = pos.x;
        g[1] = pos.y;
        g[2] = pos.z;
        g[3] = 1.0f;
        g[4] = -k;
        g[5] = s * k + 1.0f;
        g[6] = 100.0f;
        if (lightType == kLightPoint) {
            g[11] = -100.0f;
        } else {
            // The angles are full cone angles, so they are halved. The outer half is kept at least
            // 0.1 degrees wider than the inner one, or the two cosines below could be equal and m
            // would divide by zero.
            const float inner = std::max(spotInnerAngle / 2.0f, 0.1f);
            const float outer = std::max(spotOuterAngle / 2.0f, inner + 0.1f);
            // Scales the gap between the cosines to 1: full angles of 60 and 120 give 1 / (0.866 -
            // 0.5), about 2.73.
            const float m = 1.0f / (std::cos(inner * kDegrees) - std::cos(outer * kDegrees));
            g[8] = -dir.x * m;
            g[9] = -dir.y * m;
            g[10] = -dir.z * m;
            g[11] = std::cos(outer * kDegrees) * m;
        }
        break;
    case kLightDirectionalField:
        g[0] = dir.x;
        g[1] = dir.y;
        g[2] = dir.z;
        g[4] = 1.0f;
        // The field fades along its row 2 axis and not with distance from a point, so the slope is
        // multiplied into that axis in g[12] to g[14], and the constant stands in g[6] instead of
        // g[5].
        g[6] = s * k + 1.0f;
        g[8] = pos.x;
        g[9] = pos.y;
        g[10] = pos.z;
        g[11] = -100.0f;
        g[12] = row.x * -k;
        g[13] = row.y * -k;
        g[14] = row.z * -k;
        break;
    default:
        break;
    }
}

void Light::computeShaderParameters()
{
    // Uses the light's own coordinates, without a camera or scaling.
    fillParameters(Vec3{x, y, z}, Vec3{directionX, directionY, directionZ}, fieldRow(fieldRotation, 2), 1.0f);
}

void Light::vectorsSeenFrom(const ShaderCamera* camera, Vec3& pos, Vec3& dir, Vec3& row) const
{
    pos = Vec3{x, y, z};
    dir = Vec3{directionX, directionY, directionZ};
    row = fieldRow(fieldRotation, 2);
    if (camera != nullptr) {
        // The position goes through the full point transform, while dir and row are transformed as
        // directions. Without a camera all three stay untransformed.
        matrixTransformPoint(pos, pos, camera->view);
        matrixTransformDirection(dir, dir, camera->view);
        matrixTransformDirection(row, row, camera->view);
    }
}

void Light::computeViewSpaceParameters(const ShaderCamera* camera, float scale)
{
    Vec3 pos, dir, row;
    vectorsSeenFrom(camera, pos, dir, row);
    // Directions are normalised again in case the view matrix scales them. A scale of 0 is taken
    // as 1, because fillParameters divides the fade distances by it.
    fillParameters(pos, normalised(dir), normalised(row), scale != 0.0f ? scale : 1.0f);
}

void Light::computeCameraSpaceParameters(const ShaderCamera* camera)
{
    const ShaderCamera* own = layer != nullptr ? static_cast<const ShaderCamera*>(layer->getCamera()) : nullptr;
    Vec3 pos, dir, row;
    // The camera of the light's own layer takes precedence, and the argument is used when there is
    // none. Unlike the view-space variant, this one leaves the directions at the length the
    // transform gives them.
    vectorsSeenFrom(own != nullptr ? own : camera, pos, dir, row);
    fillParameters(pos, dir, row, 1.0f);
}
