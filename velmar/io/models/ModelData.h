#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velmar/io/ResourceFile.h"

class Vqb2Collection;
class VelmarModelCollection;

// What a ModelData dispatches on itself.
enum ModelEvent : int32_t {
    ModelLoadedEvent = 0,
    ModelUnloadingEvent = 1,
};

struct AnimationRange {
    int16_t start = 0;
    int16_t end = 0;
};

// The loaded form of one model name (the resource's name): the file
// variant chosen for the device, its lower levels of detail, its hit-test
// model and its animation ranges. A model counts as loaded while fullModel exists.
class ModelData : public ResourceFile {
public:
    explicit ModelData(const std::string& modelName);
    ~ModelData() override;
    ModelData(const ModelData&) = delete;
    ModelData& operator=(const ModelData&) = delete;

    bool load();
    void unload();
    // The collection of prefix + filePath, or none.
    Vqb2Collection* loadModelLevel(const std::string& prefix);
    bool hasData() const { return fullModel != nullptr; }

    Vqb2Collection* fullModel = nullptr;
    Vqb2Collection* mediumModel = nullptr;
    Vqb2Collection* lowModel = nullptr;
    Vqb2Collection* hitModel = nullptr;
    Vqb2Collection* referenceSource = nullptr;
    int32_t levelCount = 0;
    VelmarModelCollection* levels[3] = {nullptr, nullptr, nullptr};
    VelmarModelCollection* referenceModel = nullptr;
    int32_t maxMeshCount = 0;
    std::vector<std::string> animationNames;
    std::vector<AnimationRange> animationRanges;
    std::string filePath;
    uint32_t variantBits = 0;
    bool keepLoaded = false;
    int32_t useCount = 0;
    int32_t formatCode = -1;
};

// Meshes at least this large go to GPU buffers at load (vertex count x 20
// against the graphics layer's vertex budget).
constexpr int32_t kModelVertexBudget = 10836;
