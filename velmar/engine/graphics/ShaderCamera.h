#pragma once

#include "velmar/engine/math/Matrix4.h"
#include "velmar/engine/math/Vec3.h"

// What the shader uniforms read of the current camera. The scene camera
// keeps these current (updateMatrices runs before every read); a default
// one draws with identity matrices from the origin, as screen-space and
// warm-up draws want.
class ShaderCamera {
public:
    ShaderCamera();
    virtual ~ShaderCamera();

    virtual void updateMatrices();

    Matrix4 projection;      // P
    Matrix4 view;            // V
    Matrix4 viewProjection;  // VP: V, then P
    Vec3 position;           // where the camera stands
    Vec3 eye;                // the position less the shake offset
    // The camera's right, up and back axes in world space.
    Vec3 right{1.0f, 0.0f, 0.0f};
    Vec3 up{0.0f, 1.0f, 0.0f};
    Vec3 back{0.0f, 0.0f, 1.0f};
    // The two aspect factors of the direction-vector uniform.
    float aspectX = 1.0f;
    float aspectY = 1.0f;
    // Far distances of the four shadow cascades.
    float cascadeSplits[4] = {100.0f, 400.0f, 1000.0f, 6000.0f};
};
