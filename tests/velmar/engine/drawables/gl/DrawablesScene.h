#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/velmar/engine/graphics/GraphicsTestSupport.h"

class Box;
class Cylinder;
class Layer3D;
class Light;
class Model;
class ParticleSystem;
class Quad;
class Sphere;
class TextureData;
struct ModelSource;

// A 3D layer drawn headless on a 480 x 320 surface through its queues and
// the graphics front's passes. The resources are the build's, copied beside
// the models the test writes.
class DrawablesGL : public HeadlessGraphicsFixture {
protected:
    using Pixel = std::vector<uint8_t>;
    static constexpr int kWidth = 480;
    static constexpr int kHeight = 320;

    void SetUp() override;
    void TearDown() override;
    // Runs once the graphics object has its passes and before the layer
    // hands its queues to them: the place to change the renderer.
    virtual void configureGraphics() {}
    // Runs in drawFrame after the layer prepared its draws, right before
    // the front's passes.
    virtual void beforeRenderPasses() {}

    // An RGBA texture of one colour, or a cube map of one colour per face.
    TextureData* texture(const std::string& name, const std::vector<Pixel>& faces, bool cube);
    Light* sun(float dx, float dy, float dz, uint8_t r, uint8_t g, uint8_t b);
    void drawFrame();
    void writeModel(const ModelSource& source, const std::string& name);

    // Every 3D drawable at once: a box, a cylinder, a sphere and a ground
    // quad, a model the model tool wrote, a particle system and a cube-map
    // sky, under one directional and one point light.
    struct GoldenScene {
        Light* sun = nullptr;
        Quad* ground = nullptr;
        Box* box = nullptr;
        Cylinder* cylinder = nullptr;
        Sphere* ball = nullptr;
        Model* chest = nullptr;
        ParticleSystem* sparks = nullptr;
    };
    GoldenScene buildGoldenScene();

    std::string dir;
    Layer3D* world = nullptr;
};
