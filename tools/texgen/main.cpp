// Paints the game's textures: block faces, plants, water frames, icons,
// interface and menu atlases and effect sheets, into the resource folder,
// and lists every atlas frame's place in atlas_frames.txt. The content
// manifest says what to write: a file or frame it names that no painter
// draws, or one painted that it does not name, fails the run. Every run
// writes the same bytes.
//
//   texgen <textures manifest> <font file> <output directory>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/common/GlyphRaster.h"
#include "tools/manifest/ContentManifest.h"
#include "tools/texgen/BlockFaces.h"
#include "tools/texgen/Effects.h"
#include "tools/texgen/Interface.h"
#include "tools/texgen/Sky.h"
#include "tools/texgen/TextureFiles.h"

namespace {

constexpr const char* kFrameList = "atlas_frames.txt";

// Turns the manifest's frame lines for one atlas into the painter's requests, in the order the
// manifest returns them. A negative x passes through unchanged; compare treats it as a place left
// open.
std::vector<FrameRequest> requestsFor(const ContentManifest& manifest, const std::string& file)
{
    std::vector<FrameRequest> out;
    for (const ManifestEntry* e : manifest.about(file, "frame"))
        out.push_back({e->name, e->width, e->height, e->x, e->y});
    return out;
}

// The painted textures against the manifest, both ways.
void compare(const ContentManifest& manifest, const std::vector<PaintedTexture>& painted, std::vector<std::string>& errors)
{
    std::set<std::string> named;
    // The frame list is written by main rather than painted, so keeping it here would report it as
    // a file no painter draws.
    for (const std::string& f : manifest.filesOf("texgen"))
        if (f != kFrameList)
            named.insert(f);
    std::set<std::string> made;
    for (const PaintedTexture& t : painted) {
        made.insert(t.file);
        if (!named.count(t.file)) {
            errors.push_back("texgen paints " + t.file + ", which no manifest line names");
            // One error is enough for an unnamed file, so its frames and grids are not checked.
            continue;
        }
        // Painted frames not yet matched, by name. Matches are erased, so what remains after the
        // loop is unnamed; a second manifest line for the same frame finds nothing and is reported
        // as missing.
        std::map<std::string, const PaintedFrame*> frames;
        for (const PaintedFrame& f : t.frames)
            frames[f.name] = &f;
        for (const ManifestEntry* e : manifest.about(t.file, "frame")) {
            const auto it = frames.find(e->name);
            if (it == frames.end()) {
                errors.push_back(e->source + ": " + t.file + " has no frame \"" + e->name + "\"");
                continue;
            }
            const PaintedFrame& f = *it->second;
            // The size must match in any case, the place only when the manifest gives one (x of 0
            // or more).
            if (f.width != e->width || f.height != e->height || (e->x >= 0 && (f.x != e->x || f.y != e->y)))
                errors.push_back(e->source + ": the frame \"" + e->name + "\" was painted at " + std::to_string(f.width) + "x" +
                                 std::to_string(f.height) + " " + std::to_string(f.x) + "," + std::to_string(f.y));
            frames.erase(it);
        }
        for (const auto& [name, frame] : frames)
            errors.push_back("texgen paints the frame \"" + name + "\" of " + t.file + ", which no manifest line names");
        for (const ManifestEntry* g : manifest.about(t.file, "grid")) {
            // Rounds up so that a part-filled last row counts: 10 cells at 4 per row give (10 + 3)
            // / 4 = 3 rows. perRow must not be zero.
            const int32_t rows = (g->count + g->perRow - 1) / g->perRow;
            if (g->perRow * g->width > t.image.width() || rows * g->height > t.image.height())
                errors.push_back(g->source + ": the grid does not fit in " + t.file + "'s " + std::to_string(t.image.width()) +
                                 " x " + std::to_string(t.image.height()));
        }
    }
    for (const std::string& f : named)
        if (!made.count(f))
            errors.push_back(manifest.fileEntry(f)->source + ": no painter draws " + f);
}

// One line per atlas frame and per sheet, in manifest order of the files.
std::string frameList(const ContentManifest& manifest, const std::vector<PaintedTexture>& painted)
{
    std::string out = "# Atlas frames written by texgen: frame <file> <name> <x> <y> <width> <height>,\n"
                      "# and sprite sheets: grid <file> <cell width> <cell height> <per row> <count>.\n";
    for (const std::string& file : manifest.filesOf("texgen")) {
        for (const PaintedTexture& t : painted) {
            // If the manifest names the frame list itself, it matches no painted texture and adds
            // no lines.
            if (t.file != file)
                continue;
            // Names and order come from the manifest, numbers from the painter, so a frame whose
            // place was left open is listed where it really landed.
            for (const ManifestEntry* e : manifest.about(file, "frame"))
                for (const PaintedFrame& f : t.frames)
                    if (f.name == e->name)
                        out += "frame " + file + " " + f.name + " " + std::to_string(f.x) + " " + std::to_string(f.y) + " " +
                               std::to_string(f.width) + " " + std::to_string(f.height) + "\n";
            for (const ManifestEntry* g : manifest.about(file, "grid"))
                out += "grid " + file + " " + std::to_string(g->width) + " " + std::to_string(g->height) + " " +
                       std::to_string(g->perRow) + " " + std::to_string(g->count) + "\n";
        }
    }
    return out;
}

}  // namespace

// Loads, paints, compares, then writes; no output file is opened until the comparison has passed.
// Exits with 2 for a wrong argument count and 1 when a later step fails.
int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: texgen <textures manifest> <font file> <output directory>\n");
        return 2;
    }
    std::vector<std::string> errors;
    ContentManifest manifest;
    // References are checked only once the manifest has loaded, as || stops at the first failure.
    if (!manifest.load(argv[1], &errors) || !manifest.checkReferences(&errors)) {
        for (const std::string& e : errors)
            std::fprintf(stderr, "texgen: %s\n", e.c_str());
        return 1;
    }
    GlyphRaster font;
    std::string error;
    if (!font.open(argv[2], &error)) {
        std::fprintf(stderr, "texgen: %s\n", error.c_str());
        return 1;
    }

    std::vector<PaintedTexture> painted = paintBlockTextures();
    // Both atlases are painted from the manifest's requests. Problems reported through errors do
    // not stop the run here; they are looked at after the comparison.
    for (PaintedTexture& t : paintInterfaceTextures(requestsFor(manifest, "ui.pvr"), requestsFor(manifest, "menu.pvr"), font, &errors))
        painted.push_back(std::move(t));
    for (PaintedTexture& t : paintEffectTextures())
        painted.push_back(std::move(t));
    for (PaintedTexture& t : paintSkyTextures())
        painted.push_back(std::move(t));
    // Adds to the errors already gathered while painting, so one run prints both kinds together.
    compare(manifest, painted, errors);
    if (!errors.empty()) {
        for (const std::string& e : errors)
            std::fprintf(stderr, "texgen: %s\n", e.c_str());
        return 1;
    }

    std::string dir = argv[3];
    // An empty argument stays empty, which keeps the paths relative to the working directory
    // instead of the root.
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    for (const PaintedTexture& t : painted) {
        // The size test keeps size() - 4 from wrapping on short names. A name without the .png
        // ending is written as PVR.
        const bool png = t.file.size() > 4 && t.file.compare(t.file.size() - 4, 4, ".png") == 0;
        // The first failure ends the run; textures already written stay in place, and the frame
        // list is not reached.
        if (!(png ? writePngTexture(dir + t.file, t.image, &error) : writePvrTexture(dir + t.file, t.image, &error))) {
            std::fprintf(stderr, "texgen: %s\n", error.c_str());
            return 1;
        }
    }
    const std::string list = frameList(manifest, painted);
    if (!writeWholeFile(dir + kFrameList, std::vector<uint8_t>(list.begin(), list.end()), &error)) {
        std::fprintf(stderr, "texgen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
