#pragma once

#include "velmar/engine/drawables/Primitive.h"

// Four corners given in order, each with its texture coordinates, drawn as
// two triangles facing +z.
class Quad : public Primitive {
public:
    // corners: x, y, z of four points; uvs: u, v of each.
    Quad(const float corners[12], const float uvs[8]);

    void generateMesh(bool keep) override;

private:
    float cornerValues[12];
    float uvValues[8];
};
