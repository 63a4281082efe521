// What the generated textures show, read back through the engine's file
// readers: nothing blank, block faces that differ at a glance, icons that
// draw something in every frame, water that moves, and contact sheets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "game/tools/TextureFileImage.h"
#include "tools/manifest/ContentManifest.h"

namespace {

std::string resource(const std::string& name)
{
    return std::string(CV_TEST_RESOURCE_DIR) + name;
}

TextureFileImage loadImage(const std::string& name)
{
    TextureFileImage image;
    std::string error;
    EXPECT_TRUE(image.load(resource(name), &error)) << error;
    return image;
}

struct Region {
    int32_t x, y, w, h;
};

// Mean colour, how much of it is covered, and the mean step between neighbours (its texture).
struct Signature {
    double r = 0, g = 0, b = 0, coverage = 0, roughness = 0;
};

Signature signatureOf(const TextureFileImage& image, const Region& region)
{
    Signature s;
    double weight = 0;
    for (int32_t y = region.y; y < region.y + region.h; ++y)
        for (int32_t x = region.x; x < region.x + region.w; ++x) {
            const uint8_t* p = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
            const double a = p[3] / 255.0;
            s.r += p[0] * a;
            s.g += p[1] * a;
            s.b += p[2] * a;
            weight += a;
            if (x + 1 < region.x + region.w) {
                const uint8_t* q = p + 4;
                s.roughness += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]);
            }
        }
    const double n = static_cast<double>(region.w) * region.h;
    if (weight > 0) {
        s.r /= weight;
        s.g /= weight;
        s.b /= weight;
    }
    s.coverage = weight / n;
    s.roughness /= n;
    return s;
}

double distance(const Signature& a, const Signature& b)
{
    return std::sqrt((a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b)) +
           std::fabs(a.roughness - b.roughness);
}

ContentManifest loadManifest()
{
    ContentManifest manifest;
    std::vector<std::string> errors;
    EXPECT_TRUE(manifest.loadDirectory(CV_TEST_MANIFEST_DIR, &errors)) << ::testing::PrintToString(errors);
    return manifest;
}

TEST(ContentPictures, NoTextureIsBlankOrOneFlatColour)
{
    const ContentManifest manifest = loadManifest();
    for (const ManifestEntry* e : manifest.ofKind("file")) {
        const std::string& f = e->file;
        if (f.size() < 4 || (f.compare(f.size() - 4, 4, ".pvr") != 0 && f.compare(f.size() - 4, 4, ".png") != 0))
            continue;
        SCOPED_TRACE(f);
        const TextureFileImage image = loadImage(f);
        ASSERT_GT(image.width, 0);
        bool covered = false, varied = false;
        for (size_t i = 0; i < image.rgba.size(); i += 4) {
            covered = covered || image.rgba[i + 3] > 0;
            for (int c = 0; c < 4; ++c)
                varied = varied || image.rgba[i + c] != image.rgba[c];
        }
        EXPECT_TRUE(covered) << "fully transparent";
        EXPECT_TRUE(varied) << "one flat colour";
    }
}

// The ground and wall materials a player must tell apart: each pair of
// these faces differs clearly in colour or pattern.
TEST(ContentPictures, BlockFacesOfDifferentMaterialsDifferAtAGlance)
{
    const std::map<int32_t, const char*> faces = {
        {0, "water"},        {1, "grass"},       {3, "dirt"},         {4, "sand"},        {5, "dark sand"},
        {6, "rock"},         {7, "granite"},     {8, "snow"},         {13, "trunk top"},  {14, "bark"},
        {15, "leaves"},      {16, "minerals"},   {17, "rare blue"},   {18, "rare green"}, {19, "rare white"},
        {24, "wood"},        {30, "sandstone"},  {32, "stone"},       {35, "brick"},      {36, "concrete"},
        {40, "scrap metal"}, {42, "metal"},      {51, "mesh"},        {53, "tech metal"}, {57, "TNT"},
    };
    const TextureFileImage atlas = loadImage("block_textures.pvr");
    ASSERT_EQ(atlas.width, 1024);
    ASSERT_EQ(atlas.height, 1024);
    std::map<int32_t, Signature> signatures;
    for (const auto& [n, name] : faces) {
        signatures[n] = signatureOf(atlas, {(n % 8) * 128, (n / 8) * 128, 128, 128});
        EXPECT_DOUBLE_EQ(signatures[n].coverage, 1.0) << name << " is not opaque";
    }
    for (auto a = faces.begin(); a != faces.end(); ++a)
        for (auto b = std::next(a); b != faces.end(); ++b)
            EXPECT_GT(distance(signatures[a->first], signatures[b->first]), 12.0)
                << a->second << " (face " << a->first << ") and " << b->second << " (face " << b->first << ") look alike";
}

// Every named frame of the atlases and every cell of the icon sheets draws
// something of its own (a symbol that silently drew nothing would be blank).
TEST(ContentPictures, EveryAtlasFrameAndIconCellShowsSomething)
{
    std::ifstream list(resource("atlas_frames.txt"));
    ASSERT_TRUE(list) << "no atlas_frames.txt";
    std::map<std::string, TextureFileImage> images;
    std::string line;
    int checked = 0;
    while (std::getline(list, line)) {
        std::istringstream f(line);
        std::string kind, file;
        f >> kind >> file;
        if (!images.count(file) && (kind == "frame" || kind == "grid"))
            images[file] = loadImage(file);
        const TextureFileImage& image = images[file];
        std::vector<std::pair<std::string, Region>> regions;
        if (kind == "frame") {
            std::string name;
            Region r{};
            ASSERT_TRUE(f >> name >> r.x >> r.y >> r.w >> r.h) << line;
            regions.push_back({name, r});
        } else if (kind == "grid" && file.find("icons") != std::string::npos) {
            int32_t w = 0, h = 0, perRow = 0, count = 0;
            ASSERT_TRUE(f >> w >> h >> perRow >> count) << line;
            for (int32_t n = 0; n < count; ++n)
                regions.push_back({file + " cell " + std::to_string(n), {(n % perRow) * w, (n / perRow) * h, w, h}});
        }
        for (const auto& [name, r] : regions) {
            ASSERT_LE(r.x + r.w, image.width) << name;
            ASSERT_LE(r.y + r.h, image.height) << name;
            EXPECT_GT(signatureOf(image, r).coverage, 0.02) << name << " is (nearly) empty";
            ++checked;
        }
    }
    // Every frame of the manifest, and the 16 cells of each of the two icon sheets.
    EXPECT_EQ(checked, static_cast<int>(loadManifest().ofKind("frame").size()) + 32);
}

// Sprite sheets keep every cell's outermost pixels clear, so that nothing of
// one frame shows at the edge of its neighbour when drawn (the block atlases
// are opaque tiles and are left out).
TEST(ContentPictures, SheetCellsDoNotBleedIntoTheirNeighbours)
{
    const ContentManifest manifest = loadManifest();
    int sheets = 0;
    for (const ManifestEntry* g : manifest.ofKind("grid")) {
        if (g->file.rfind("block_", 0) == 0)
            continue;
        ++sheets;
        const TextureFileImage image = loadImage(g->file);
        for (int32_t n = 0; n < g->count; ++n) {
            const int32_t x0 = (n % g->perRow) * g->width, y0 = (n / g->perRow) * g->height;
            int32_t touched = 0;
            for (int32_t i = 0; i < g->width; ++i)
                for (int32_t j : {0, g->height - 1})
                    touched += image.rgba[(static_cast<size_t>(y0 + j) * image.width + x0 + i) * 4 + 3] > 0;
            for (int32_t j = 0; j < g->height; ++j)
                for (int32_t i : {0, g->width - 1})
                    touched += image.rgba[(static_cast<size_t>(y0 + j) * image.width + x0 + i) * 4 + 3] > 0;
            EXPECT_EQ(touched, 0) << g->file << " cell " << n;
        }
    }
    EXPECT_GE(sheets, 12);
}

TEST(ContentPictures, WaterFramesMoveAndTheLoopCloses)
{
    // The mean change of a channel between two frames.
    auto step = [](const TextureFileImage& a, const TextureFileImage& b) {
        double sum = 0;
        for (size_t i = 0; i < a.rgba.size() && i < b.rgba.size(); ++i)
            sum += std::abs(a.rgba[i] - b.rgba[i]);
        return sum / static_cast<double>(a.rgba.size());
    };
    std::vector<TextureFileImage> frames;
    for (int n = 1; n <= 32; ++n)
        frames.push_back(loadImage("block_water" + std::to_string(n) + ".pvr"));
    double largest = 0;
    for (size_t n = 0; n + 1 < frames.size(); ++n) {
        ASSERT_EQ(frames[n].width, frames[n + 1].width);
        const double change = step(frames[n], frames[n + 1]);
        EXPECT_GT(change, 0.5) << "frame " << n + 1 << " to " << n + 2 << " does not move";
        largest = std::max(largest, change);
    }
    // The last frame leads back into the first without a jump.
    EXPECT_LT(step(frames.back(), frames.front()), 1.5 * largest);
    EXPECT_GT(step(frames.back(), frames.front()), 0.5);
    // Opposite phases differ more than neighbours do.
    EXPECT_GT(step(frames[0], frames[16]), step(frames[0], frames[1]));
}

}  // namespace
