/*
 * Five of the six writes store the float themselves and then mark the node with flag bits, an
 * append call or both; registration goes through the setters.
 */
#include "velmar/engine/anim/AnimationTransforms.h"

#include "velmar/engine/scene/DisplayObject.h"
#include "velmar/engine/scene/Object3D.h"

void FloatAlphaTransform::write(float* field, float value) const
{
    *field = value;
    appendCumulativeInvalidated(node);
}

void FloatScaleTransform::write(float* field, float value) const
{
    *field = value;
    node->flags |= Object3D::kLocalTransform;
    appendCumulativeInvalidated(node);
}

void FloatPositionTransform::write(float* field, float value) const
{
    *field = value;
    // Unlike a scale write, this one makes no append call; the flag is the whole notice.
    node->flags |= Object3D::kLocalTransform;
}

void FloatRotationTransform::write(float* field, float value) const
{
    *field = value;
    node->flags |= Object3D::kLocalTransform | Object3D::kRotationChanged | axisBit;
    appendRotationInvalidated(node);
}

void FloatDimensionTransform::write(float* field, float value) const
{
    *field = value;
    appendDimensionsInvalidated(node);
}

// The field pointer is ignored because the node's setter does the storing.
void FloatRegistrationTransform::write(float*, float value) const
{
    if (axis == 2)
        node->setRegistrationZ(value);
    else
        node->setRegistrationY(value);
}
