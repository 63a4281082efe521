/*
 * Turns a resource name into loaded collections. load picks the file variant, reads the main
 * collection and its prefixed companions, packs the detail levels, uploads the large meshes and
 * extracts the animation ranges; unload deletes the collections and resets the pointers to them.
 * Both announce themselves through events. fullModel doubles as the loaded marker, so a second
 * load does nothing until unload has run.
 */
#include "velmar/io/models/ModelData.h"

#include "velmar/engine/core/EngineOptions.h"
#include "velmar/engine/text/StringHelpers.h"
#include "velmar/io/Data.h"
#include "velmar/io/Files.h"
#include "velmar/io/ResourceVariants.h"
#include "velmar/io/models/ModelGraphics.h"
#include "velmar/io/models/VelmarModel.h"
#include "velmar/io/models/Vqb2Collection.h"

namespace {

constexpr uint32_t kLowQualityBit = 1u << 3;  // "@lq"

}  // namespace

ModelData::ModelData(const std::string& modelName) : ResourceFile(modelName)
{
    className = "ModelData";
    // loadModelLevel accepts only code 0, so a name with another extension never yields a
    // collection.
    formatCode = getFileExtension(modelName) == "vqb2" ? 0 : -1;
}

ModelData::~ModelData()
{
    unload();
}

Vqb2Collection* ModelData::loadModelLevel(const std::string& prefix)
{
    std::string file = prefix + filePath;
    if (!resourceExists(file) || formatCode != 0)
        return nullptr;
    auto* collection = new Vqb2Collection();
    // Set before the file is read, because readModelMaterials consults fullLighting when it
    // creates normal maps.
    if (modelReducedLighting())
        collection->fullLighting = false;
    if (!collection->load(file)) {
        delete collection;
        return nullptr;
    }
    return collection;
}

bool ModelData::load()
{
    // False also comes back for a model that already has data, so callers test hasData rather than
    // this result.
    if (name.empty() || fullModel)
        return false;
    loaded = false;
    int32_t bits = 0;
    filePath = findResourceVariant(name, wantedResourceModifiers, &bits);
    variantBits = static_cast<uint32_t>(bits);
    if (!resourceExists(filePath))
        return false;

    fullModel = loadModelLevel("");
    if (!fullModel)
        return false;
    // The companions are optional: a missing file just leaves its pointer null.
    mediumModel = loadModelLevel("mq_");
    lowModel = loadModelLevel("lq_");
    hitModel = loadModelLevel("hit_");

    // The low-quality variant also gets a collection from the file found without modifiers, read
    // without geometry or materials, to serve as referenceModel. If that fails, fullModel takes
    // the role.
    if (variantBits & kLowQualityBit) {
        auto* reference = new Vqb2Collection();
        reference->loadGeometry = false;
        reference->loadMaterials = false;
        if (reference->load(findResourceVariant(name, 0)))
            referenceSource = reference;
        else
            delete reference;
    }

    levelCount = 0;
    // Packed without gaps, finest first: with a full and a low model but no medium one, levelCount
    // is 2 and levels[1] is the low model.
    for (Vqb2Collection* level : {fullModel, mediumModel, lowModel})
        if (level)
            levels[levelCount++] = level;
    referenceModel = referenceSource ? static_cast<VelmarModelCollection*>(referenceSource) : fullModel;
    maxMeshCount = 0;
    for (int32_t i = 0; i < levelCount; ++i)
        if (static_cast<int32_t>(levels[i]->meshes.size()) > maxMeshCount)
            maxMeshCount = static_cast<int32_t>(levels[i]->meshes.size());

    lockModelGraphics();
    for (int32_t i = 0; i < levelCount; ++i)
        for (auto& mesh : levels[i]->meshes)
            if (int64_t(mesh->vertexCount) * 20 >= kModelVertexBudget)
                mesh->upload(false);
    unlockModelGraphics();

    if (hitModel)
        hitModel->releaseVertexData();

    // Names and ranges are parallel vectors, entry i of one belonging to entry i of the other.
    // unload leaves them filled, so a reload must clear them first.
    animationNames.clear();
    animationRanges.clear();
    Data* descriptor = fullModel->getDescriptor();
    auto animations = descriptor->children.find("animations");
    if (animations != descriptor->children.end()) {
        for (auto& [animationName, range] : animations->second.children) {
            animationNames.push_back(animationName);
            AnimationRange entry;
            entry.start = static_cast<int16_t>(range.child("start").intValue);
            entry.end = static_cast<int16_t>(range.child("end").intValue);
            animationRanges.push_back(entry);
        }
    }

    // Set last, so that listeners to the loaded event find a complete model.
    loaded = true;
    dispatchEvent(ModelLoadedEvent);
    return true;
}

void ModelData::unload()
{
    // Sent while the collections still exist, so listeners can let go of them. It is also sent
    // when nothing is loaded, where the deletes below do nothing.
    dispatchEvent(ModelUnloadingEvent);
    for (Vqb2Collection** collection : {&fullModel, &mediumModel, &lowModel, &hitModel, &referenceSource}) {
        delete *collection;
        *collection = nullptr;
    }
    // These pointers and referenceModel only alias the collections deleted above and would dangle.
    for (VelmarModelCollection*& level : levels)
        level = nullptr;
    levelCount = 0;
    referenceModel = nullptr;
}
