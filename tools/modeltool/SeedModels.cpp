/*
 * Builds one fixed model description in code and writes it out as five model files, each with a
 * descriptor. The two chunked files go straight from the description through writeModelFiles,
 * while the three older layouts are serialised from a collection built in memory from the 16-bit
 * variant. The first failure ends the run with the reason in error, and files written before it
 * stay on disk.
 */
#include "tools/modeltool/SeedModels.h"

#include "tools/modeltool/LegacyModelWriter.h"
#include "velmar/io/Files.h"
#include "velmar/io/models/Vqb2Collection.h"

ModelSource seedModelSource(bool floatPositions)
{
    ModelSource source;
    source.quantOffset = 0.0f;
    source.quantScale = 256.0f;
    source.storedFrames = {0, 5, 10};
    source.frameCount = 11;

    ModelSourceMaterial skin;
    skin.name = "skin";
    skin.glossiness = 0.5f;
    skin.maps.push_back({"Diffuse Color", "seed_skin.png", 0});
    skin.maps.push_back({"Normal", "seed_skin_n.png", 0});
    ModelSourceMaterial plate;
    plate.name = "plate";
    plate.emission = 1.0f;
    plate.maps.push_back({"Specular Level", "seed_plate.png", 0});
    source.materials = {skin, plate};
    source.textureSets.push_back({"seed_skin.png", {"seed_skin_red.png"}});
    source.animations["idle"] = {0, 4};
    source.animations["walk"] = {5, 10};

    ModelSourceMesh body;
    body.name = "body";
    body.material = 0;
    body.size[0] = 1.0f;
    body.size[1] = 2.0f;
    body.size[2] = 0.5f;
    body.centre[1] = 1.0f;
    body.tangents = true;
    body.colors = true;
    // Nine values: an x, y, z offset for each of the three stored frames, so adding a stored frame
    // means adding three values here.
    body.motion = {0, 0, 0, 0, 0.25f, 0, 0, 0.5f, 0.125f};
    body.lightmapChannel = 1;
    body.lightmapTexture = "seed_light.png";
    body.positionType = floatPositions ? "float" : "short";
    // Between them the two variants cover byte and int indices; shield keeps the default "short",
    // so that type is in both.
    body.indexType = floatPositions ? "int" : "byte";

    ModelSourceMesh shield;
    shield.name = "shield";
    shield.material = 1;
    shield.shape = "quad";
    shield.size[0] = 0.75f;
    shield.size[1] = 0.75f;
    shield.centre[0] = 0.75f;
    shield.centre[1] = 1.0f;
    shield.positionType = body.positionType;
    source.meshes = {body, shield};

    // Six values per stored frame. The second rotation value passes from 170 to -170, which is 20
    // degrees across the half turn but 340 through zero.
    source.dummies.push_back({"hand", {0.5f, 1.0f, 0.0f, 0.0f, 170.0f, 0.0f,    //
                                       0.5f, 1.25f, 0.0f, 0.0f, -170.0f, 0.0f,  //
                                       0.5f, 1.5f, 0.1f, 0.0f, -150.0f, 10.0f}});
    source.dummies.push_back({"head", {0.0f, 2.0f, 0.0f, 0.0f, 0.0f, 0.0f}});
    return source;
}

bool writeSeedCorpus(const std::string& directory, std::string& error)
{
    // An empty directory stays empty, which gives paths relative to the working directory; a slash
    // added to it would point at the root.
    std::string dir = directory.empty() || directory.back() == '/' ? directory : directory + "/";
    if (!writeModelFiles(seedModelSource(false), dir + "seed_chunked.vqb2", error) ||
        !writeModelFiles(seedModelSource(true), dir + "seed_float.vqb2", error))
        return false;
    std::string xml = modelDescriptorXml(seedModelSource(false));
    Vqb2Collection collection;
    if (!buildModelCollection(seedModelSource(false), collection, error))
        return false;
    const char* names[3] = {"seed_102", "seed_101", "seed_100"};
    const float versions[3] = {1.02f, 1.01f, 1.00f};
    for (int i = 0; i < 3; ++i) {
        std::vector<uint8_t> bytes = legacyModelBytes(collection, versions[i]);
        std::string path = dir + names[i] + ".vqb2";
        std::string xmlPath = dir + names[i] + ".xml";
        if (!writeFileAtomically(path, bytes.data(), static_cast<int>(bytes.size())) ||
            !writeFileAtomically(xmlPath, xml.data(), static_cast<int>(xml.size()))) {
            error = path + ": could not be written";
            return false;
        }
    }
    return true;
}
