#pragma once

#include <cstdint>

class DisplayObject;
class RenderData;
class VertexAttributeArray;
struct TextureIds;

// What a shadow caster hands to the volumetric shadow target for one frame:
// its triangles with their neighbours and face normals, and the node that
// places them. Filled by primitives and models; the target reads it.
struct ShadowVolumeRecord {
    ShadowVolumeRecord* next = nullptr;  // caster-list link
    const VertexAttributeArray* positions = nullptr;
    DisplayObject* owner = nullptr;
    int32_t triangleCount = 0;
    const uint16_t* indices = nullptr;
    // One set per data frame of the positions: set f starts at f x triangles x 3.
    const int8_t* faceNormals = nullptr;
    // Edge 0 (c0, c1), 1 (c1, c2), 2 (c2, c0); -1 for none.
    const int32_t* neighbours = nullptr;
    float animationFrame = 0.0f;
    uint8_t outsideView = 0;
};

// The frame's inputs of volumetric shadows. The volumetric shadow target
// installs its own while it exists; without one, casters and receivers are
// not collected.
class VolumetricShadowInput {
public:
    virtual ~VolumetricShadowInput() = default;
    // On the front of the caster list.
    virtual void pushCaster(ShadowVolumeRecord* record) = 0;
    virtual void addReceiver(RenderData* data) = 0;
    // The record of the shadow mask that receivers sample; its texture name
    // is 0 until the mask is made.
    virtual const TextureIds* getMaskTexture() = 0;
};

VolumetricShadowInput* getVolumetricShadowInput();
void setVolumetricShadowInput(VolumetricShadowInput* input);
