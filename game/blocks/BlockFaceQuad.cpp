// A face's quad in its block's chunk mesh.
#include <algorithm>

#include "game/blocks/Block.h"
#include "game/blocks/BlockFace.h"
#include "game/blocks/BlockFaceAddOn.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainShape.h"

namespace {

constexpr uint8_t kCubeShape = 0;
constexpr uint8_t kCrossedShape = 1;
constexpr uint8_t kFlatShape = 2;
// Keeps the sampler off the neighbouring tile's edge.
constexpr double kTileInset = 0.00075;

// Cell corners: the top layer first, each layer (-x,-z), (+x,-z), (-x,+z), (+x,+z).
enum Corner { TNN = 0, TPN, TNP, TPP, BNN, BPN, BNP, BPP };
// The corner of the cell in front of the face that each vertex takes.
constexpr int kVertexCorners[6][4] = {
    {BNN, BPN, BPP, BNP}, // top: the cell above
    {TNN, TPN, TPP, TNP}, // bottom: the cell below
    {BPP, BPN, TPN, TPP}, // -x
    {BNN, BNP, TNP, TNN}, // +x
    {BPP, TPP, TNP, BNP}, // -z
    {BNN, BPN, TPN, TNN}, // +z
};

// Which of the face's four corner shades each vertex takes.
constexpr int kCubeShadeOrder[4] = {0, 1, 2, 3};
constexpr int kCrossedMinusZShadeOrder[4] = {3, 0, 1, 2};

struct QuadBox {
    float x0, x1, y0, y1, z0, z1;
};

QuadBox boxOf(const Block& block)
{
    const double halfWidth = block.width / 2.0;
    const double halfDepth = block.depth / 2.0;
    QuadBox box;
    box.x0 = static_cast<float>(block.center.x - halfWidth);
    box.x1 = static_cast<float>(block.center.x + halfWidth);
    box.y0 = block.corner.y;
    box.y1 = block.corner.y + block.height;
    box.z0 = static_cast<float>(block.center.z - halfDepth);
    box.z1 = static_cast<float>(block.center.z + halfDepth);
    return box;
}

int positiveMod(int value, int span)
{
    const int r = value % span;
    return r < 0 ? r + span : r;
}

bool crossed(const Block& block)
{
    return block.faceShape == kCrossedShape;
}

const int* shadeOrder(const BlockFace& face)
{
    return crossed(*face.block) && face.direction == FaceMinusZ ? kCrossedMinusZShadeOrder : kCubeShadeOrder;
}

// The light of a cell or a corner, 0-16 and above, as the face takes it.
float lightFromLevel(int level)
{
    float l = std::min(static_cast<float>(level) / 16.0f, 1.0f);
    if (l > 0.0f)
        l = 0.4f + l * 0.8f;
    return l;
}

// The quad's sixteen colour bytes from the stored colour, brightness and corner shades.
void writeColors(const BlockFace& face, uint8_t* out)
{
    const float b = faceBrightness(face);
    const auto r = static_cast<uint32_t>(b * face.colorR);
    const auto g = static_cast<uint32_t>(b * face.colorG);
    const auto bl = static_cast<uint32_t>(b * face.colorB);
    const int* order = shadeOrder(face);
    for (int i = 0; i < 4; ++i) {
        const float s = face.cornerShade[order[i]] / 255.0f;
        out[4 * i + 0] = static_cast<uint8_t>(static_cast<int>(r * s));
        out[4 * i + 1] = static_cast<uint8_t>(static_cast<int>(g * s));
        out[4 * i + 2] = static_cast<uint8_t>(static_cast<int>(bl * s));
        out[4 * i + 3] = face.block->faceAlpha;
    }
}

} // namespace

float faceDirectionShade(int32_t direction)
{
    static constexpr float kShade[6] = {0.0f, 0.25f, 0.2f, 0.2f, 0.1f, 0.1f};
    return direction >= 0 && direction < 6 ? kShade[direction] : 0.0f;
}

float faceBrightness(const BlockFace& face)
{
    const float floor = face.shaded ? 0.8f : 1.0f;
    return std::min(std::max(std::max(face.light, floor) - faceDirectionShade(face.direction), 0.0f), 1.0f);
}

QuadTexCoords faceTexCoords(const BlockFace& face, int32_t atlasSize, int32_t tilingFactor)
{
    const int n = std::max(atlasSize, 1);
    const int column = face.material % n;
    const int row = face.material / n;
    double uLeft = static_cast<double>(column) / n + kTileInset;
    double uRight = static_cast<double>(column + 1) / n - kTileInset;
    double vTop = 1.0 - static_cast<double>(row) / n - kTileInset;
    double vBottom = 1.0 - static_cast<double>(row + 1) / n + kTileInset;
    const int span = face.tileSpan * tilingFactor;
    if (span >= 2 && face.block) {
        // One tile covers span x span faces; this face takes one cell of it.
        const int x = face.block->cellX, y = face.block->cellY, z = face.block->cellZ;
        int i = 0, j = 0;
        switch (face.direction) {
        case FaceTop:
        case FaceBottom: i = x; j = z; break;
        case FaceMinusX:
        case FacePlusX: i = z; j = y; break;
        default: i = x; j = y; break;
        }
        const double s = (uRight - uLeft) / span;
        uLeft += s * positiveMod(i, span);
        uRight = uLeft + s;
        vTop -= s * positiveMod(j, span);
        vBottom = vTop - s;
    }
    return {static_cast<float>(uLeft), static_cast<float>(uRight), static_cast<float>(vTop),
            static_cast<float>(vBottom)};
}

void BlockFace::buildQuad()
{
    if (hasGeometry() || !block || !block->chunk)
        return;
    const Block& owner = *block;
    if (owner.faceShape == kFlatShape && direction != FaceTop)
        return;
    if (crossed(owner) && direction != FaceMinusX && direction != FaceMinusZ)
        return;
    if (const Terrain* terrain = owner.terrain) {
        const bool edge = (direction == FaceBottom && owner.cellY == 0) ||
                          (direction == FaceMinusX && owner.cellX == 0) ||
                          (direction == FacePlusX && owner.cellX == terrain->getSizeX() - 1) ||
                          (direction == FaceMinusZ && owner.cellZ == 0) ||
                          (direction == FacePlusZ && owner.cellZ == terrain->getSizeZ() - 1);
        if (edge)
            return;
    }

    TerrainShape& mesh = *owner.chunk;
    geometryIndex = mesh.getQuadCount();
    const QuadTexCoords t = faceTexCoords(*this, mesh.atlasColumns, mesh.tilingFactor);
    const QuadBox q = boxOf(owner);
    // Vertex table: per corner the box side on x, y and z (0 low, 1 high)
    // and the tile side on u (0 left, 1 right) and v (0 top, 1 bottom).
    static constexpr uint8_t kCorners[8][4][5] = {
        {{0, 1, 0, 0, 0}, {1, 1, 0, 1, 0}, {1, 1, 1, 1, 1}, {0, 1, 1, 0, 1}}, // top
        {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {1, 0, 1, 1, 1}, {0, 0, 1, 0, 1}}, // bottom
        {{0, 0, 1, 1, 1}, {0, 0, 0, 0, 1}, {0, 1, 0, 0, 0}, {0, 1, 1, 1, 0}}, // -x
        {{1, 0, 0, 1, 1}, {1, 0, 1, 0, 1}, {1, 1, 1, 0, 0}, {1, 1, 0, 1, 0}}, // +x
        {{1, 0, 0, 0, 1}, {1, 1, 0, 0, 0}, {0, 1, 0, 1, 0}, {0, 0, 0, 1, 1}}, // -z
        {{0, 0, 1, 0, 1}, {1, 0, 1, 1, 1}, {1, 1, 1, 1, 0}, {0, 1, 1, 0, 0}}, // +z
        {{0, 0, 1, 1, 1}, {1, 0, 0, 0, 1}, {1, 1, 0, 0, 0}, {0, 1, 1, 1, 0}}, // -x of a crossed block
        {{0, 0, 0, 1, 1}, {1, 0, 1, 0, 1}, {1, 1, 1, 0, 0}, {0, 1, 0, 1, 0}}, // -z of a crossed block
    };
    const int row = crossed(owner) ? 6 + (direction == FaceMinusZ ? 1 : 0) : direction;
    for (const auto& c : kCorners[row]) {
        mesh.positions.insert(mesh.positions.end(), {c[0] ? q.x1 : q.x0, c[1] ? q.y1 : q.y0, c[2] ? q.z1 : q.z0});
        mesh.texCoords.insert(mesh.texCoords.end(), {c[3] ? t.uRight : t.uLeft, c[4] ? t.vBottom : t.vTop});
        mesh.lightValues.push_back(0.0f);
    }
    const size_t colorStart = mesh.colors.size();
    mesh.colors.resize(colorStart + 16);
    writeColors(*this, mesh.colors.data() + colorStart);

    const int32_t k = geometryIndex;
    auto n = [k](int corner) { return TerrainShape::quadVertex(k, corner); };
    if (direction == FaceBottom || direction == FacePlusZ)
        mesh.indices.insert(mesh.indices.end(), {n(0), n(1), n(2), n(0), n(2), n(3)});
    else
        mesh.indices.insert(mesh.indices.end(), {n(3), n(2), n(1), n(3), n(1), n(0)});
    mesh.invalidateGeometry();
}

void BlockFace::removeQuad()
{
    if (!hasGeometry() || !block)
        return;
    const int32_t k = geometryIndex;
    geometryIndex = -1;
    TerrainShape* mesh = block->chunk;
    // A stale number (no mesh, or past its end) is only forgotten: nothing
    // outside the arrays is ever erased.
    if (!mesh || k >= mesh->getQuadCount())
        return;
    auto erase = [k](auto& values, size_t per) {
        const auto first = values.begin() + static_cast<std::ptrdiff_t>(k * per);
        values.erase(first, first + static_cast<std::ptrdiff_t>(per));
    };
    erase(mesh->indices, 6);
    erase(mesh->positions, 12);
    erase(mesh->texCoords, 8);
    erase(mesh->colors, 16);
    erase(mesh->lightValues, 4);
    // The quads behind move down one place, their vertex numbers by four
    // (modulo 2^16: past the 16-bit limit a number counts within its run).
    for (size_t i = static_cast<size_t>(k) * 6; i < mesh->indices.size(); ++i)
        mesh->indices[i] = static_cast<uint16_t>((mesh->indices[i] - 4) & 0xFFFF);
    auto renumber = [k](Block* other) {
        for (BlockFace* face : other->faces)
            if (face && face->geometryIndex > k)
                --face->geometryIndex;
    };
    bool ownSeen = false;
    for (Block* other : mesh->meshBlocks) {
        ownSeen = ownSeen || other == block;
        renumber(other);
    }
    // The block's own other faces follow even while it is not listed yet.
    if (!ownSeen)
        renumber(block);
    mesh->invalidateGeometry();
}

void BlockFace::translate(float dx, float dy, float dz)
{
    if (addOn)
        addOn->translate(dx, dy, dz);
    if (!hasGeometry() || !block || !block->chunk)
        return;
    TerrainShape& mesh = *block->chunk;
    if (geometryIndex >= mesh.getQuadCount())
        return;
    float* p = mesh.positions.data() + static_cast<size_t>(geometryIndex) * 12;
    for (int i = 0; i < 4; ++i) {
        p[3 * i + 0] += dx;
        p[3 * i + 1] += dy;
        p[3 * i + 2] += dz;
    }
    mesh.invalidateGeometry();
}

void BlockFace::setColor(uint8_t r, uint8_t g, uint8_t b)
{
    colorR = r;
    colorG = g;
    colorB = b;
    if (!hasGeometry() || !block || !block->chunk || geometryIndex >= block->chunk->getQuadCount())
        return;
    TerrainShape& mesh = *block->chunk;
    writeColors(*this, mesh.colors.data() + static_cast<size_t>(geometryIndex) * 16);
    mesh.invalidateGeometry();
}

void BlockFace::setShade(float value)
{
    shaded = value > 0.0f;
    if (hasGeometry() && block)
        setColor(colorR, colorG, colorB);
}

void BlockFace::updateLight()
{
    if (!hasGeometry() || !block || !block->terrain || !block->chunk)
        return;
    TerrainShape& mesh = *block->chunk;
    if (geometryIndex >= mesh.getQuadCount())
        return;
    const bool diagonal = crossed(*block);
    const FaceOffset offset = diagonal ? FaceOffset{0, 0, 0} : faceOffset(direction);
    TerrainCell* cell = block->terrain->getCellData(block->cellX + offset.dx, block->cellY + offset.dy,
                                                    block->cellZ + offset.dz);
    if (!cell)
        return;
    light = lightFromLevel(cell->lightLevel);
    float* out = mesh.lightValues.data() + static_cast<size_t>(geometryIndex) * 4;
    if (!block->terrain->smoothLighting || diagonal || direction >= 6) {
        std::fill(out, out + 4, light);
    } else {
        for (int i = 0; i < 4; ++i)
            out[i] = lightFromLevel(cell->cornerLight[kVertexCorners[direction][i]]);
    }
    mesh.invalidateGeometry();
}
