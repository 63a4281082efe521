#pragma once

#include <cstdint>

class DisplayObject;
class Object3D;

// What a tween of a scene-node float must do after each write so that the
// frame's validation pass recomputes the state derived from it.

// Own alpha of a display node: world alpha and render-list membership.
struct FloatAlphaTransform {
    DisplayObject* node;
    void write(float* field, float value) const;
};

// One scale axis: local transform in use, world scale of the subtree.
struct FloatScaleTransform {
    Object3D* node;
    void write(float* field, float value) const;
};

// One position axis: only the local-transform flag.
struct FloatPositionTransform {
    Object3D* node;
    void write(float* field, float value) const;
};

// Rotation about one axis in degrees; the axis bit is 0x100, 0x200 or 0x400.
struct FloatRotationTransform {
    Object3D* node;
    uint32_t axisBit;
    void write(float* field, float value) const;
};

// Height of a display node.
struct FloatDimensionTransform {
    DisplayObject* node;
    void write(float* field, float value) const;
};

// Registration y (axis 1) or z (axis 2), through the node's own setter so
// that the registration-in-use flag stays right.
struct FloatRegistrationTransform {
    Object3D* node;
    int32_t axis;
    void write(float* field, float value) const;
};

template <class Transform>
inline void writeTweenedValue(const Transform& transform, float* field, float value)
{
    transform.write(field, value);
}

// A plain variable: nothing else to tell.
inline void writeTweenedValue(const float&, float* field, float value)
{
    *field = value;
}
