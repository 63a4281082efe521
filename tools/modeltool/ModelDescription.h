#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class Vqb2Collection;

// A model as the content author writes it down (JSON-like text, see the
// model tool's usage text): materials with their maps, meshes given as boxes,
// quads or explicit triangles, optional per-frame motion, dummies and
// animation ranges. The tool turns it into a descriptor and a binary file.

struct ModelSourceMap {
    std::string name;  // "Diffuse Color", "Normal", "Bump", "Specular Level", "Reflection", "Glossiness"
    std::string texture;
    int32_t channel = 0;
};

struct ModelSourceMaterial {
    std::string name;
    std::string shader;
    float glossiness = 0.0f;
    float specularIntensity = 1.0f;
    float emission = 0.0f;
    int32_t alphaOverride = 0;
    int32_t hasAlpha = 0;
    std::vector<ModelSourceMap> maps;
};

struct ModelSourceTextureSet {
    std::string base;
    std::vector<std::string> variants;
};

struct ModelSourceMesh {
    std::string name;
    int32_t material = 0;
    std::string shape = "box";  // "box", "quad", "triangles", "cylinder", "cone" or "sphere"
    char axis = 'y';            // cylinder and cone: the axis they stand along; the cone's tip is on its + side.
                                // Their size is the width, the length along the axis, the other width.
    float size[3] = {1.0f, 1.0f, 1.0f};
    float centre[3] = {0.0f, 0.0f, 0.0f};
    std::vector<float> positions;  // "triangles": x, y, z per vertex
    std::vector<float> uvs;        // "triangles": u, v per vertex
    std::vector<uint32_t> indices; // "triangles": three per triangle
    std::string positionType = "short";  // "short" (quantised) or "float"
    std::string indexType = "short";     // "byte", "short" or "int"
    bool normals = true;
    bool uvs2 = true;      // texture coordinates on the diffuse map's channel
    bool colors = false;
    bool tangents = false;
    std::vector<float> motion;  // x, y, z offset per stored frame; empty: static
    std::vector<float> turn;    // x, y, z rotation in degrees per stored frame about pivot; empty: none
    float pivot[3] = {0.0f, 0.0f, 0.0f};
    float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // written to the colour stream when colors is set
    int32_t lightmapChannel = -1;
    std::string lightmapTexture;
};

struct ModelSourceDummy {
    std::string name;
    std::vector<float> records;  // position x, y, z and rotation x, y, z: once, or per stored frame
};

struct ModelSource {
    float quantOffset = 0.0f;
    float quantScale = 1.0f;
    std::vector<int32_t> storedFrames = {0};  // the animation frame of every stored frame, ascending
    int32_t frameCount = 0;                   // 0: the last stored frame + 1
    bool cullBackFaces = false;
    std::vector<ModelSourceMaterial> materials;
    std::vector<ModelSourceTextureSet> textureSets;
    std::map<std::string, std::pair<int32_t, int32_t>> animations;
    std::vector<ModelSourceMesh> meshes;
    std::vector<ModelSourceDummy> dummies;
};

// Turns p about the pivot by x, then y, then z degrees: how a mesh's turn moves its vertices.
void turnPoint(const float degrees[3], const float pivot[3], float p[3]);

bool parseModelDescription(const std::string& text, ModelSource& out, std::string& error);
// The XML descriptor that goes beside the binary file.
std::string modelDescriptorXml(const ModelSource& source);
// Fills an empty collection as loading the written files would.
bool buildModelCollection(const ModelSource& source, Vqb2Collection& collection, std::string& error);
// Writes the binary file and, beside it, its descriptor (the extension replaced by "xml").
bool writeModelFiles(const ModelSource& source, const std::string& binaryPath, std::string& error);
