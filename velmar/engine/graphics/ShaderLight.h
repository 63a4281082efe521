#pragma once

#include <cstdint>

class ShaderCamera;

// What the renderer and the shader keys read of a scene light, and the
// process-wide table of lights by id (1-254; 0 is no light). The scene
// light derives from it and enters itself in the table.
class ShaderLight {
public:
    static constexpr int kTableSize = 255;

    virtual ~ShaderLight();

    // Fill shaderParameters and parameterMatrix for a draw: plainly, in
    // camera space, or in view space for a node of the given world scale.
    virtual void computeShaderParameters();
    virtual void computeCameraSpaceParameters(const ShaderCamera* camera);
    virtual void computeViewSpaceParameters(const ShaderCamera* camera, float worldScale);

    int32_t lightType = 0;  // 0 directional, 1 point, 2 spot, 3 directional field
    bool reverseDiffuse = false;
    bool castsShadows = false;
    // Colour (3), ambient, diffuse and specular strengths, shadow colour (3).
    float shaderParameters[9] = {};
    float parameterMatrix[16] = {};
};

// The light of an id, or none (ids outside 1-254 name none).
ShaderLight* findShaderLight(int id);
void setShaderLight(int id, ShaderLight* light);
