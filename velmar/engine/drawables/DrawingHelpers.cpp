/*
 * Gives 3D drawables a point transform, a batch break for nodes that keep their draw order, and
 * the choice of a shadow cascade, which is written into the state's shader key.
 */
#include "velmar/engine/drawables/DrawingHelpers.h"

#include "velmar/engine/graphics/ShaderFeatureKey.h"
#include "velmar/engine/render/RenderData.h"
#include "velmar/engine/render/RenderQueue.h"
#include "velmar/engine/render/RenderState.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/DisplayObject.h"
#include "velmar/engine/scene/Layer.h"

namespace {

constexpr int kShadowMapKeyBit = 34;
constexpr int kCascadeFieldFirst = 36;
constexpr int kCascadeFieldBits = 3;

}  // namespace

Vec3 transformPoint(const Matrix4& m, const Vec3& p)
{
    const float* e = m.m;
    return Vec3{e[0] * p.x + e[4] * p.y + e[8] * p.z + e[12], e[1] * p.x + e[5] * p.y + e[9] * p.z + e[13],
                e[2] * p.x + e[6] * p.y + e[10] * p.z + e[14]};
}

void breakBatchForDrawOrder(DisplayObject* node, RenderData* data)
{
    Layer* layer = node->getLayer();
    if (layer == nullptr || data == nullptr || (node->flags & Object3D::kIn3DLayer) || !node->getPreserveDrawOrder())
        return;
    if (RenderQueue* queue = layer->getRenderQueueFor(node, data->queueFlags))
        queue->breakBatch();
}

void chooseShadowCascade(RenderState& state, Layer* layer, const Vec3& centre, float radius)
{
    ShaderFeatureKey& key = state.keyPart;
    // A non-zero field means a cascade was already chosen, so a second call on the same key
    // changes nothing.
    if (!key.bit(kShadowMapKeyBit) ||
        ShaderFeatureKey::field(key.word0, kCascadeFieldFirst, kCascadeFieldBits) != 0)
        return;
    Camera* camera = layer != nullptr ? layer->getCamera() : nullptr;
    if (camera == nullptr)
        return;
    // Only the camera's depth ranges decide: no light casts shadows, so there
    // is no light whose cascades could hold the sphere instead.
    for (int i = 0; i < 4; ++i) {
        // The first range has no real near limit, so a sphere that reaches behind the camera can
        // still fit it.
        const float lower = i == 0 ? -1e9f : camera->cascadeSplits[i - 1];
        if (camera->isSphereWithinDepthRange(centre.x, centre.y, centre.z, radius, lower, camera->cascadeSplits[i])) {
            // Stored as i + 1 so that 0 keeps meaning none chosen: the second range (i = 1) is
            // written as 2, and the highest value, 4, fits the three bits.
            ShaderFeatureKey::setField(key.word0, kCascadeFieldFirst, kCascadeFieldBits, static_cast<uint64_t>(i + 1));
            state.clearCachedProgram();
            return;
        }
    }
}
