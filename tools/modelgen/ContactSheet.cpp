/*
 * Draws model files into PNG pages for viewing, two views and a label per model, with a small
 * software rasterizer. For each model the engine's reader loads the collection, trianglesOf
 * flattens its meshes into coloured triangles, and drawView projects, shades and depth-tests them
 * inside one cell. The page image is shared by its models, but the depth buffer is refilled for
 * each one. A model that cannot be read ends the whole run, and pages already written remain.
 */
#include "tools/modelgen/ContactSheet.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "velmar/engine/render/IndexBuffer.h"
#include "velmar/io/Files.h"
#include "velmar/io/images/PngCodec.h"
#include "velmar/io/models/VelmarModel.h"
#include "velmar/io/models/Vqb2Collection.h"

namespace {

const int cell = 180;        // one view
const int labelHeight = 16;
const int modelsPerRow = 4;  // two views each
const int rowsPerPage = 5;

// Corners are in model units, and one colour serves the whole face.
struct Triangle {
    float p[3][3];
    uint8_t rgba[4];
};

// Rows run from the top, four bytes a pixel, with one depth value beside each. Depth starts at 0,
// not at "far", so it must be filled with a large value before drawing or most surfaces would be
// rejected.
struct Image {
    int width, height;
    std::vector<uint8_t> rgba;
    std::vector<float> depth;
    Image(int w, int h) : width(w), height(h), rgba(size_t(w) * size_t(h) * 4, 0), depth(size_t(w) * size_t(h)) {}
    // Clipped to the image, so a rectangle may hang over an edge. Depth is left alone.
    void fill(int x0, int y0, int w, int h, const uint8_t color[3])
    {
        for (int y = std::max(0, y0); y < std::min(height, y0 + h); ++y)
            for (int x = std::max(0, x0); x < std::min(width, x0 + w); ++x) {
                uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
                p[0] = color[0], p[1] = color[1], p[2] = color[2], p[3] = 255;
            }
    }
};

// Type 5121 is read as one byte per index, 5125 as four, and other types as two. The wider ones
// are copied out with memcpy because the raw bytes need not be aligned.
float indexAt(const IndexBuffer& buffer, size_t i)
{
    const auto* bytes = static_cast<const uint8_t*>(buffer.indices);
    if (buffer.indexType == 5121)
        return bytes[i];
    if (buffer.indexType == 5125) {
        uint32_t v;
        std::memcpy(&v, bytes + i * 4, 4);
        return float(v);
    }
    uint16_t v;
    std::memcpy(&v, bytes + i * 2, 2);
    return v;
}

// The triangles of the model's first stored frame, in model units.
bool trianglesOf(Vqb2Collection& collection, std::vector<Triangle>& out)
{
    for (const auto& meshPointer : collection.meshes) {
        VelmarModel& mesh = *meshPointer;
        const VertexAttributeArray& positions = mesh.streams[StreamPosition];
        const VertexAttributeArray& colors = mesh.streams[StreamColor];
        // One mesh without positions or indices refuses the whole collection. The output may then
        // hold triangles of earlier meshes, so it is not to be used after false.
        if (!positions.getData() || !mesh.indexBuffer || !mesh.indexBuffer->indices)
            return false;
        // Reads from the start of the stream, which is where the first frame lies, and undoes the
        // quantization: stored 300 with offset 100 and inverse scale 0.01 gives 2.0.
        auto vertex = [&](size_t v, float p[3]) {
            for (int i = 0; i < 3; ++i) {
                float stored;
                if (positions.glType == 5126) {
                    std::memcpy(&stored, positions.getData() + (v * 3 + size_t(i)) * 4, 4);
                } else {
                    int16_t s;
                    std::memcpy(&s, positions.getData() + (v * 3 + size_t(i)) * 2, 2);
                    stored = s;
                }
                p[i] = (stored - collection.quantOffset) * collection.inverseQuantScale;
            }
        };
        const IndexBuffer& indices = *mesh.indexBuffer;
        // An incomplete group at the end is dropped: 7 indices give two triangles.
        for (size_t t = 0; t + 2 < indices.indexCount; t += 3) {
            Triangle tri;
            // The first corner's colour paints the whole face. The index is range-checked in the
            // loop below before the colour is read with it.
            size_t first = size_t(indexAt(indices, t));
            for (int k = 0; k < 3; ++k) {
                size_t v = size_t(indexAt(indices, t + size_t(k)));
                // Checked before the vertex is read, since a bad index would reach past the
                // stream.
                if (v >= mesh.vertexCount)
                    return false;
                vertex(v, tri.p[k]);
            }
            if (colors.getData() && colors.glType == 5121)
                std::memcpy(tri.rgba, colors.getData() + first * 4, 4);
            else
                std::memset(tri.rgba, 200, 4);
            out.push_back(tri);
        }
    }
    return true;
}

// Draws the triangles turned by yaw (degrees) and tipped 20 degrees towards
// the viewer, fitted into the cell at (ox, oy).
void drawView(Image& image, const std::vector<Triangle>& triangles, float yaw, int ox, int oy)
{
    const float pitch = 20.0f * 3.14159265f / 180.0f;
    float a = yaw * 3.14159265f / 180.0f;
    // Turns the point about the vertical axis, then tips it. The third result grows with distance,
    // so smaller means nearer. With yaw 0 the point (0, 1, 0) becomes about (0, 0.94, -0.34):
    // still high, and a little closer.
    auto view = [&](const float p[3], float out[3]) {
        float x = p[0] * std::cos(a) - p[2] * std::sin(a);
        float z = p[0] * std::sin(a) + p[2] * std::cos(a);
        // Seen from above the front (-z): far points rise, high points come nearer;
        // looking along +z, the model's +x is on the left.
        out[0] = -x;
        out[1] = p[1] * std::cos(pitch) + z * std::sin(pitch);
        out[2] = z * std::cos(pitch) - p[1] * std::sin(pitch);
    };
    // Starts inside out, so the first point sets both ends. The bounds are taken after the
    // projection, which lets each view fill its cell.
    float lo[2] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
    float hi[2] = {-lo[0], -lo[1]};
    for (const Triangle& t : triangles)
        for (const auto& p : t.p) {
            float v[3];
            view(p, v);
            for (int i = 0; i < 2; ++i)
                lo[i] = std::min(lo[i], v[i]), hi[i] = std::max(hi[i], v[i]);
        }
    // The larger extent sets one scale for both axes, which keeps the proportions. The small
    // minimum prevents a division by zero for a model that projects to a point.
    float span = std::max({hi[0] - lo[0], hi[1] - lo[1], 1e-3f});
    // Leaves 8 pixels free on each side: a span of 2 units gets 164 / 2 = 82 pixels per unit.
    float scale = float(cell - 16) / span;
    float cx = (lo[0] + hi[0]) * 0.5f, cy = (lo[1] + hi[1]) * 0.5f;
    const float light[3] = {-0.4f, 0.8f, -0.45f};
    for (const Triangle& t : triangles) {
        float s[3][3];
        for (int k = 0; k < 3; ++k) {
            float v[3];
            view(t.p[k], v);
            // The middle of the bounds lands in the middle of the cell. Height is subtracted
            // because image rows count downwards.
            s[k][0] = float(ox) + float(cell) * 0.5f + (v[0] - cx) * scale;
            s[k][1] = float(oy) + float(cell) * 0.5f - (v[1] - cy) * scale;
            s[k][2] = v[2];
        }
        // Lambert shading from the face normal in model space.
        float e1[3], e2[3], n[3];
        for (int i = 0; i < 3; ++i)
            e1[i] = t.p[1][i] - t.p[0][i], e2[i] = t.p[2][i] - t.p[0][i];
        n[0] = e1[1] * e2[2] - e1[2] * e2[1];
        n[1] = e1[2] * e2[0] - e1[0] * e2[2];
        n[2] = e1[0] * e2[1] - e1[1] * e2[0];
        // A triangle without area has no normal, and dividing by its length would fail.
        float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (length <= 0.0f)
            continue;
        // The absolute value lights a face the same whichever way its corners wind, so no face
        // turns black for its order.
        float lit = std::fabs(n[0] * light[0] + n[1] * light[1] + n[2] * light[2]) / length;
        // Faces edge-on to the light keep 0.35 of their colour; half lit gives 0.35 + 0.325 =
        // 0.675.
        float shade = 0.35f + 0.65f * lit;
        float alpha = float(t.rgba[3]) / 255.0f;
        // The box is cut to the cell, not just to the image, so a view cannot spill into its
        // neighbour or the label strip.
        int minX = std::max(ox, int(std::floor(std::min({s[0][0], s[1][0], s[2][0]}))));
        int maxX = std::min(ox + cell - 1, int(std::ceil(std::max({s[0][0], s[1][0], s[2][0]}))));
        int minY = std::max(oy, int(std::floor(std::min({s[0][1], s[1][1], s[2][1]}))));
        int maxY = std::min(oy + cell - 1, int(std::ceil(std::max({s[0][1], s[1][1], s[2][1]}))));
        // Twice the signed area on screen. A face with real area can still be seen edge-on and
        // come out near zero, and the weights below divide by this.
        float area = (s[1][0] - s[0][0]) * (s[2][1] - s[0][1]) - (s[2][0] - s[0][0]) * (s[1][1] - s[0][1]);
        if (std::fabs(area) < 1e-6f)
            continue;
        for (int y = minY; y <= maxY; ++y) {
            for (int x = minX; x <= maxX; ++x) {
                // Pixels are tested at their centres.
                float px = float(x) + 0.5f, py = float(y) + 0.5f;
                // Dividing by the signed area makes the weights positive inside the triangle for
                // either winding. They add up to 1, so one negative weight means the pixel is
                // outside.
                float w0 = ((s[1][0] - px) * (s[2][1] - py) - (s[2][0] - px) * (s[1][1] - py)) / area;
                float w1 = ((s[2][0] - px) * (s[0][1] - py) - (s[0][0] - px) * (s[2][1] - py)) / area;
                float w2 = 1.0f - w0 - w1;
                if (w0 < 0 || w1 < 0 || w2 < 0)
                    continue;
                float z = w0 * s[0][2] + w1 * s[1][2] + w2 * s[2][2];
                size_t at = size_t(y) * size_t(image.width) + size_t(x);
                // Among opaque faces the nearer one wins, and at equal depth the one drawn first
                // stays. Faces with lower alpha neither test nor store depth; they blend over the
                // pixel in list order.
                if (alpha >= 1.0f && z >= image.depth[at])
                    continue;
                if (alpha >= 1.0f)
                    image.depth[at] = z;
                uint8_t* p = &image.rgba[at * 4];
                for (int i = 0; i < 3; ++i) {
                    float c = float(t.rgba[i]) * shade;
                    // Mixes by alpha: pixel 40 under colour 200 at alpha 0.5 gives 120. The cap
                    // keeps the byte from wrapping.
                    p[i] = uint8_t(std::min(255.0f, float(p[i]) * (1.0f - alpha) + c * alpha));
                }
                p[3] = 255;
            }
        }
    }
}

// Owns the FreeType handles for the labels. The destructor copes with a half-finished open, and
// closes the face before the library that owns it.
struct Labeller {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~Labeller()
    {
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
    bool open(const std::string& path)
    {
        // Stops at the first failing step, so the face is created only from a started library.
        return FT_Init_FreeType(&library) == 0 && FT_New_Face(library, path.c_str(), 0, &face) == 0 &&
               FT_Set_Pixel_Sizes(face, 0, 11) == 0;
    }
    // Needs a successful open, as the face is not tested here. Clipping is to the image only: a
    // label too long for its slot runs into the next one, whose background then covers it.
    void write(Image& image, const std::string& text, int x, int baseline)
    {
        for (unsigned char c : text) {
            if (FT_Load_Char(face, c, FT_LOAD_RENDER) != 0)
                continue;
            FT_GlyphSlot g = face->glyph;
            for (unsigned row = 0; row < g->bitmap.rows; ++row)
                for (unsigned col = 0; col < g->bitmap.width; ++col) {
                    int px = x + g->bitmap_left + int(col), py = baseline - g->bitmap_top + int(row);
                    if (px < 0 || py < 0 || px >= image.width || py >= image.height)
                        continue;
                    uint8_t v = g->bitmap.buffer[row * unsigned(g->bitmap.pitch) + col];
                    uint8_t* p = &image.rgba[(size_t(py) * size_t(image.width) + size_t(px)) * 4];
                    // Taking the larger value draws light text on the dark background, and the
                    // faint edge of a glyph never darkens it.
                    for (int i = 0; i < 3; ++i)
                        p[i] = uint8_t(std::max<int>(p[i], v));
                }
            x += int(g->advance.x >> 6);
        }
    }
};

}  // namespace

// A path joins the pages list only after its file is written. After a failure the list therefore
// names the finished pages, and the error tells which file stopped the run.
bool writeModelContactSheets(const std::vector<std::string>& models, const std::string& resourceDirectory,
                             const std::string& outputDirectory, std::vector<std::string>& pages,
                             std::string& error)
{
    // An empty directory stays empty, meaning the current one; adding a slash would turn it into
    // the root.
    std::string resources = resourceDirectory.empty() || resourceDirectory.back() == '/' ? resourceDirectory
                                                                                        : resourceDirectory + "/";
    std::string out = outputDirectory.empty() || outputDirectory.back() == '/' ? outputDirectory
                                                                              : outputDirectory + "/";
    // Set before any model loads, since models are passed to the reader by their listed names. The
    // font goes straight to FreeType and needs the full path.
    setResourceRoot(resources);
    Labeller labels;
    if (!labels.open(resources + "DejaVuSans.ttf")) {
        error = resources + "DejaVuSans.ttf: the label font cannot be opened";
        return false;
    }
    std::vector<std::string> files;
    // Other file types are passed over without an error. When no model is left, no page is written
    // and the result is still true.
    for (const std::string& model : models)
        if (model.size() > 5 && model.compare(model.size() - 5, 5, ".vqb2") == 0)
            files.push_back(model);
    const int perPage = modelsPerRow * rowsPerPage;
    // With the constants above a page is 4 * 360 = 1440 pixels wide and 5 * 196 = 980 high, for 20
    // models.
    const int width = modelsPerRow * cell * 2;
    const int height = rowsPerPage * (cell + labelHeight);
    const uint8_t backgrounds[2][3] = {{38, 42, 48}, {48, 53, 60}};
    // 45 models give pages starting at 0, 20 and 40, named models_1 to models_3, the last with
    // five models.
    for (size_t first = 0; first < files.size(); first += size_t(perPage)) {
        Image image(width, height);
        for (size_t k = first; k < std::min(files.size(), first + size_t(perPage)); ++k) {
            int slot = int(k - first);
            // Slot 6 is column 2 of row 1, so its corner lies at (720, 196).
            int ox = (slot % modelsPerRow) * cell * 2, oy = (slot / modelsPerRow) * (cell + labelHeight);
            // A row has an even number of slots, so the slot number alone would give columns of
            // one shade. Adding the row makes a checkerboard.
            image.fill(ox, oy, cell * 2, cell + labelHeight, backgrounds[(slot + slot / modelsPerRow) % 2]);
            // Sets every pixel to "far" for this model. Once is enough for both views, as they
            // draw into separate cells.
            std::fill(image.depth.begin(), image.depth.end(), std::numeric_limits<float>::max());
            Vqb2Collection collection;
            std::vector<Triangle> triangles;
            if (!collection.load(files[k]) || !trianglesOf(collection, triangles)) {
                error = files[k] + ": the engine's model reader refused it";
                return false;
            }
            // The two yaws are half a turn apart, so the second view shows the side hidden in the
            // first.
            drawView(image, triangles, 30.0f, ox, oy);
            drawView(image, triangles, 210.0f, ox + cell, oy);
            labels.write(image, files[k], ox + 6, oy + cell + labelHeight - 4);
        }
        std::vector<uint8_t> png;
        std::string path = out + "models_" + std::to_string(first / size_t(perPage) + 1) + ".png";
        // Nothing is written when encoding fails, and both failures give the same message.
        if (!encodePngRgba(image.rgba.data(), width, height, png) ||
            !writeFileAtomically(path, png.data(), int(png.size()))) {
            error = path + ": could not be written";
            return false;
        }
        pages.push_back(path);
    }
    return true;
}
