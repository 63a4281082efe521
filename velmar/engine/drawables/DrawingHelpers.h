#pragma once

#include "velmar/engine/math/Matrix4.h"
#include "velmar/engine/math/Vec3.h"

class DisplayObject;
class Layer;
class RenderData;
class RenderState;

// Small pieces the 3D drawables share while they prepare and submit.

// The point through a column-major matrix (w = 1).
Vec3 transformPoint(const Matrix4& m, const Vec3& p);

// In a 2D layer a node that keeps draw order starts a new batch in the queue
// its item goes to, so nothing drawn before it is batched after it.
void breakBatchForDrawOrder(DisplayObject* node, RenderData* data);

// Shadow maps: picks the cascade of a sphere (world centre, unscaled radius)
// while the state's key asks for one and has none yet; a new key drops the
// cached program.
void chooseShadowCascade(RenderState& state, Layer* layer, const Vec3& centre, float radius);
