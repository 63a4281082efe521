// The model tool: writes models in the engine's binary format from a
// description, and the model reader's seed corpus.

#include <cstdio>
#include <string>

#include "tools/modeltool/ModelDescription.h"
#include "tools/modeltool/SeedModels.h"
#include "velmar/io/Files.h"

namespace {

// Printed with fputs, so a percent sign in the text needs no escaping. The keys and defaults
// listed have to stay in step with parseModelDescription and the initialisers in ModelSource. As
// an example of the quantisation rule, offset 0 and scale 256 store a coordinate of 1.5 as 384.
const char* const usage =
    "usage: modeltool <description> <model.vqb2>   the model and its descriptor beside it\n"
    "       modeltool --seeds <directory>           the model reader's seed corpus\n"
    "\n"
    "The description is JSON-like text:\n"
    "  quantisation {offset, scale}   stored coordinate = offset + value x scale\n"
    "  storedFrames [0, ...]          animation frame of each stored frame, ascending from 0\n"
    "  frameCount                     animation frames (default: last stored frame + 1)\n"
    "  cullBackFaces                  1 sets the descriptor property\n"
    "  materials [{name, shader, glossiness, specularIntensity, emission, alphaOverride, hasAlpha,\n"
    "              maps [{name, texture, channel}]}]\n"
    "  textureSets [{base, variants [...]}]\n"
    "  animations {<name> {start, end}}\n"
    "  meshes [{name, material, shape (box, quad, triangles, cylinder, cone, sphere),\n"
    "           size [x,y,z], centre [x,y,z], axis (x, y, z: of a cylinder or cone,\n"
    "           whose size is then width, length along the axis, width),\n"
    "           positions [...], uvs [...], indices [...]        for triangles\n"
    "           positionType (short, float), indexType (byte, short, int),\n"
    "           normals, texcoords, colors, tangents (0 or 1),\n"
    "           color [r,g,b(,a)] 0..1 (sets colors), motion [x,y,z per stored frame],\n"
    "           turn [x,y,z degrees per stored frame] about pivot [x,y,z], lightmap {channel, texture}}]\n"
    "  dummies [{name, records [x,y,z,rx,ry,rz once or per stored frame]}]\n";

}  // namespace

// Returns 2 for a wrong argument count, 1 when reading, parsing or writing fails and 0 on success;
// messages go to stderr.
int main(int argc, char** argv)
{
    // Both forms take exactly two arguments, so this one check also makes argv[2] valid further
    // down.
    if (argc != 3) {
        std::fputs(usage, stderr);
        return 2;
    }
    std::string error;
    std::string first = argv[1];
    if (first == "--seeds") {
        if (!writeSeedCorpus(argv[2], error)) {
            std::fprintf(stderr, "modeltool: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    DataBuffer text = readWholeFile(first, LocationAbsolute);
    if (!text.data) {
        std::fprintf(stderr, "modeltool: %s could not be read\n", first.c_str());
        return 1;
    }
    // The length is passed explicitly, so the text needs no terminating zero. The copy has to come
    // before the delete[], since this function releases the buffer itself.
    std::string description(reinterpret_cast<const char*>(text.data), size_t(text.size));
    delete[] text.data;
    ModelSource source;
    // The || stops at the first failure: nothing is written from a description that did not parse,
    // and error holds the message of the step that failed.
    if (!parseModelDescription(description, source, error) || !writeModelFiles(source, argv[2], error)) {
        std::fprintf(stderr, "modeltool: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
