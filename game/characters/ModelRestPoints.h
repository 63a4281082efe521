#pragma once

#include <cstdint>

#include "game/characters/TerrainCharacter.h"
#include "velmar/engine/math/Vec3.h"
#include "velmar/engine/scene/Object3D.h"
#include "velmar/io/models/ModelData.h"
#include "velmar/io/models/VelmarModelCollection.h"

// Points of a character's model that feed game state (launch points, lightning
// nodes) are read from the model's rest frame and the character's turn state
// only: animations and the spawn pop run on the frame clock.
namespace modelpoints {

// Launch points are read at this frame of the model, whatever it shows.
constexpr float kRestFrame = 0.0f;

inline const VelmarModelCollection* restFrames(const Model* model)
{
    const ModelData* data = model->getModelResource();
    return data != nullptr ? data->referenceModel : nullptr;
}

// p turned by the angles in the node's rotation order.
inline Vec3 turned(float rx, float ry, float rz, int32_t order, const Vec3& p)
{
    Object3D pose;
    pose.rotationX = rx;
    pose.rotationY = ry;
    pose.rotationZ = rz;
    pose.rotationOrder = order;
    pose.flags |= Object3D::kRotatedAll;
    pose.updateRotationMatrix();
    const float* m = pose.rotation.m;
    return Vec3{m[0] * p.x + m[3] * p.y + m[6] * p.z, m[1] * p.x + m[4] * p.y + m[7] * p.z,
                m[2] * p.x + m[5] * p.y + m[8] * p.z};
}

// A point of the character's own space in terrain space. The node's own scale
// is also tweened on the frame clock; the turn's scale is the model scale
// times the size.
inline Vec3 characterToTerrain(const TerrainCharacter& c, const Vec3& p)
{
    const float s = c.modelScale * c.size;
    const Vec3 q = turned(c.rotationX, c.rotationY, c.rotationZ, c.rotationOrder, Vec3{p.x * s, p.y * s, p.z * s});
    return Vec3{q.x + c.x, q.y + c.y, q.z + c.z};
}

} // namespace modelpoints
