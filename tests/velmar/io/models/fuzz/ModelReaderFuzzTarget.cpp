// The model reader on arbitrary bytes: both layouts, with each set of load
// switches, then every query and rebuild a loaded collection offers, and a
// save and reload of what was read.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "tools/modeltool/ModelDescription.h"
#include "tools/modeltool/SeedModels.h"
#include "velmar/io/DataReaders.h"
#include "velmar/io/Files.h"
#include "velmar/io/ReadStream.h"
#include "velmar/io/models/Vqb2Collection.h"
#include "velmar/io/models/Vqb2Model.h"

namespace {

// A resource root holding the seed model's descriptor; inputs land beside it.
struct FuzzRoot {
    // Builds the folder with a fixed descriptor, kept both as fuzz.xml and in parsed form, so only
    // the bytes of fuzz.vqb2 change from one input to the next.
    FuzzRoot()
    {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array.
        char pattern[] = "/tmp/cv_model_fuzz_XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        dir = std::string(pattern) + "/";
        xml = modelDescriptorXml(seedModelSource(false));
        writeWholeFile(dir + "fuzz.xml", xml.data(), static_cast<int>(xml.size()));
        writeWholeFile(dir + "fuzz.vqb2", "", 0);
        setResourceRoot(dir);
        descriptor = parseDataXml(xml);
    }
    // rmdir removes only an empty folder, so the files go first.
    ~FuzzRoot()
    {
        std::remove((dir + "fuzz.xml").c_str());
        std::remove((dir + "fuzz.vqb2").c_str());
        std::remove((dir + "out.vqb2").c_str());
        rmdir(dir.c_str());
    }

    std::string dir;
    std::string xml;
    Data descriptor;
};

// Runs on whatever a load accepted. Query results are ignored, because the aim is to reach the
// code and not to check its answers.
void exercise(Vqb2Collection& collection, const std::string& dir)
{
    // Times before the start, at and between frames, and far past the end.
    for (float time : {-2.0f, 0.0f, 0.5f, 3.7f, 1e9f})
        collection.getFrameIndex(time);
    for (const std::string& name : collection.dummyNames) {
        Vec3 position, rotation;
        for (float time : {0.0f, 2.5f, 1e6f})
            collection.getDummyTransform(name, time, position, rotation);
        collection.getDummyPosition(name, 1.5f);
    }
    Vec3 lo, hi;
    collection.getBoundsAtTime(1.0f, 1.0f, lo, hi);
    for (auto& mesh : collection.meshes) {
        mesh->getBoundsAtTime(2.0f, 1.0f, lo, hi);
        mesh->getSphereAtTime(2.0f, 1.0f);
        mesh->getGeometryByteSize();
        mesh->getMemoryByteSize();
        Vec3 hit;
        int32_t triangle = -1;
        Vec3 start{0.1f, 0.2f, -50.0f};
        Vec3 direction{0.0f, 0.05f, 1.0f};
        mesh->raycast(hit, triangle, -1, 1.0f, start, direction, 1.0f);
        // The same ray is cast before and after the triangle cache is built.
        mesh->buildTriangleCache();
        mesh->raycast(hit, triangle, 0, 1.0f, start, direction, 1.0f);
    }
    collection.applyShadowMode(1);
    // Passing through 0 drops the shadow data of mode 1 before mode 2 is applied.
    collection.applyShadowMode(0);
    collection.applyShadowMode(2);
    collection.setScale(2.0f);
    collection.refreshLightingLow();
    collection.refreshLightingHigh();
    if (collection.save(dir + "out.vqb2")) {
        // Setting the root again brings out.vqb2 into the index, so that it can be loaded by name.
        setResourceRoot(dir);
        Vqb2Collection again;
        again.loadMaterials = false;
        again.load("out.vqb2");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Created on the first call and shared by the later ones; its destructor removes the folder at
    // a normal exit.
    static FuzzRoot root;
    if (size > (1u << 20))
        return 0;
    if (!writeWholeFile(root.dir + "fuzz.vqb2", data, static_cast<int>(size)))
        return 0;
    setResourceRoot(root.dir);  // the output file joins the index

    struct Switches {
        bool geometry, bounds, dummies, materials, fullLighting;
    } configurations[] = {
        {true, true, true, true, true},
        {true, true, true, true, false},
        {false, true, true, false, true},
        {true, false, false, true, true},
    };
    // Each set of switches gets a new collection, because exercise changes scale, lighting and
    // shadow data.
    for (const Switches& s : configurations) {
        Vqb2Collection collection;
        collection.loadGeometry = s.geometry;
        collection.loadBounds = s.bounds;
        collection.loadDummies = s.dummies;
        collection.loadMaterials = s.materials;
        collection.fullLighting = s.fullLighting;
        // A refused input is an ordinary outcome, so a false return is simply passed over.
        if (collection.load("fuzz.vqb2"))
            exercise(collection, root.dir);
    }

    // The old layout straight from memory.
    Vqb2Collection fromMemory;
    // The stream carries only the model bytes, so the descriptor is supplied before reading. The
    // load is finished only after a successful read.
    fromMemory.descriptor = root.descriptor;
    ReadStream stream(data, static_cast<int>(size));
    if (fromMemory.readStream(stream))
        finishModelLoad(fromMemory);
    return 0;
}
