// Face visibility, surface links, corner and column shading.
#include <array>
#include <utility>
#include <vector>

#include "game/blocks/Block.h"
#include "game/blocks/BlockFace.h"
#include "game/blocks/FaceDirection.h"
#include "game/world/Terrain.h"

namespace {

constexpr uint8_t kFullSize = 50;
constexpr float kShade = 0.2f;
constexpr uint8_t kOpenCorner = 255;
constexpr uint8_t kStepCorner = 225;
constexpr uint8_t kOccludedCorner = 190;

// Faces in the order visibility and blocking are decided.
constexpr std::array<int32_t, 6> kVisibilityOrder = {FaceBottom, FaceTop, FaceMinusX, FacePlusX, FaceMinusZ, FacePlusZ};

struct Cell {
    int32_t x, y, z;
};

Cell step(Cell c, int32_t direction)
{
    const FaceOffset o = faceOffset(direction);
    return {c.x + o.dx, c.y + o.dy, c.z + o.dz};
}

bool isSolid(const Block* block)
{
    return block && !block->passable;
}

bool isCube(const Block* block)
{
    return block->faceShape == 0;
}

bool isLightBlocking(const Block* block)
{
    return block && !block->transparent && !block->lightPassesThrough;
}

// A shared placeholder stands for many cells at once: its faces take no
// links, flags or shade of any one of them.
BlockFace* ownFace(Block* block, int32_t direction)
{
    return block && !block->placeholder ? block->getFace(direction) : nullptr;
}

// ---- surface links ----

// The twelve edge-diagonal offsets, as pairs of directions, in link order.
constexpr std::array<std::array<int32_t, 2>, 12> kDiagonals = {{
    {FacePlusX, FacePlusZ},
    {FaceMinusX, FacePlusZ},
    {FacePlusX, FaceMinusZ},
    {FaceMinusX, FaceMinusZ},
    {FacePlusX, FaceTop},
    {FaceMinusX, FaceTop},
    {FacePlusX, FaceBottom},
    {FaceMinusX, FaceBottom},
    {FaceTop, FacePlusZ},
    {FaceTop, FaceMinusZ},
    {FaceBottom, FacePlusZ},
    {FaceBottom, FaceMinusZ},
}};

using Edges = std::array<int32_t, 4>;

// The edges of a face in link order, by the face's direction.
Edges edgesOf(int32_t direction)
{
    switch (direction) {
    case FaceTop:
    case FaceBottom: return {FacePlusZ, FaceMinusZ, FaceMinusX, FacePlusX};
    case FaceMinusX:
    case FacePlusX: return {FaceTop, FaceBottom, FaceMinusZ, FacePlusZ};
    default: return {FaceTop, FaceBottom, FacePlusX, FaceMinusX};
    }
}

// The faces around an empty cell: the bottom face of the block above it
// runs its z edges the other way round.
Edges edgesTowardCell(int32_t direction)
{
    if (direction == FaceBottom)
        return {FaceMinusZ, FacePlusZ, FaceMinusX, FacePlusX};
    return edgesOf(direction);
}

class Linker {
public:
    explicit Linker(Terrain& terrain) : terrain(terrain) {}

    // A block that takes part in the walkable surface; passable and crossed
    // blocks count as absent.
    Block* surfaceBlock(Cell c) const
    {
        Block* block = terrain.getBlockAt(c.x, c.y, c.z);
        if (!block || block->passable || block->faceShape == 1)
            return nullptr;
        return block;
    }

    // The face of the block at `at` facing `direction` meets the neighbouring
    // face across its edge toward `edge`: inside a concave corner, on the
    // same plane, or round the block's own convex edge.
    BlockFace* across(Block* own, Cell at, int32_t direction, int32_t edge) const
    {
        const Cell front = step(at, direction);
        if (Block* concave = surfaceBlock(step(front, edge)))
            return ownFace(concave, oppositeFace(edge));
        if (Block* coplanar = surfaceBlock(step(at, edge)))
            return ownFace(coplanar, direction);
        return ownFace(own, edge);
    }

    void linkEdges(Block* own, Cell at, int32_t direction, const Edges& edges) const
    {
        BlockFace* face = ownFace(own, direction);
        if (!face)
            return;
        for (int32_t edge : edges)
            face->link(across(own, at, direction, edge), true);
    }

    // The two faces of a diagonal block that meet at its edge next to the
    // cell, when both cells beside that edge are open.
    template <typename F>
    void forEachWrapAround(Cell c, F visit) const
    {
        for (const auto& [e1, e2] : kDiagonals) {
            if (surfaceBlock(step(c, e1)) || surfaceBlock(step(c, e2)))
                continue;
            Block* diagonal = surfaceBlock(step(step(c, e1), e2));
            BlockFace* a = ownFace(diagonal, oppositeFace(e1));
            BlockFace* b = ownFace(diagonal, oppositeFace(e2));
            if (a && b)
                visit(a, b);
        }
    }

private:
    Terrain& terrain;
};

// ---- corner shading ----

// The two directions along a face's plane that lead from its centre to each
// of its quad's corners, in vertex order.
std::array<std::array<int32_t, 2>, 4> cornersOf(int32_t direction)
{
    switch (direction) {
    case FaceTop:
    case FaceBottom:
        return {{{FaceMinusX, FaceMinusZ}, {FacePlusX, FaceMinusZ}, {FacePlusX, FacePlusZ}, {FaceMinusX, FacePlusZ}}};
    case FaceMinusX:
        return {{{FaceBottom, FacePlusZ}, {FaceBottom, FaceMinusZ}, {FaceTop, FaceMinusZ}, {FaceTop, FacePlusZ}}};
    case FacePlusX:
        return {{{FaceBottom, FaceMinusZ}, {FaceBottom, FacePlusZ}, {FaceTop, FacePlusZ}, {FaceTop, FaceMinusZ}}};
    case FaceMinusZ:
        return {{{FacePlusX, FaceBottom}, {FacePlusX, FaceTop}, {FaceMinusX, FaceTop}, {FaceMinusX, FaceBottom}}};
    default:
        return {{{FaceMinusX, FaceBottom}, {FacePlusX, FaceBottom}, {FacePlusX, FaceTop}, {FaceMinusX, FaceTop}}};
    }
}

} // namespace

void Terrain::updateBlockFaces(int32_t x, int32_t y, int32_t z)
{
    if (!isBuilt() || !isInside(x, y, z))
        return;
    const Cell c{x, y, z};
    auto blockAt = [this](Cell at) { return getBlockAt(at.x, at.y, at.z); };
    // A placeholder that shows a face becomes a real block of its type. It
    // stood in the generated world without a support test, so it keeps its
    // cell without one now.
    auto materialise = [this](Cell at) {
        Block* block = getBlockAt(at.x, at.y, at.z);
        if (!block || !block->placeholder)
            return block;
        const bool floating = floatingBlocks;
        floatingBlocks = true;
        replaceBlockAt(block->getTypeId(), at.x, at.y, at.z);
        floatingBlocks = floating;
        return getBlockAt(at.x, at.y, at.z);
    };

    Block* p = blockAt(c);
    // The faces of the cell that lie on the world's edge, by direction.
    const bool onEdge[6] = {false, y == 0, x == 0, x >= sizeX - 1, z == 0, z >= sizeZ - 1};

    // Visibility of the cell's own block.
    if (p && !isCube(p)) {
        for (int32_t direction : kVisibilityOrder)
            p->updateFace(direction, true);
    } else if (p) {
        for (int32_t direction : kVisibilityOrder) {
            const Block* n = blockAt(step(c, direction));
            bool hidden = false;
            if (direction == FaceBottom && y == 0) {
                hidden = true;
            } else if (n && n->visible && isCube(n) && !(isSolid(p) && n->passable)) {
                switch (direction) {
                case FaceBottom:
                    hidden = n->height == kFullSize && n->width >= p->width && n->depth >= p->depth;
                    break;
                case FaceTop:
                    hidden = p->height == kFullSize && n->width >= p->width && n->depth >= p->depth;
                    break;
                case FaceMinusX:
                case FacePlusX:
                    hidden = n->height >= p->height && p->width == kFullSize && n->width == kFullSize;
                    break;
                default:
                    hidden = n->height >= p->height && p->depth == kFullSize && n->depth == kFullSize;
                    break;
                }
            }
            // A face on the world's edge never gets a quad: the generator
            // shared such blocks because the edge covers them.
            if (!hidden && p->placeholder && !onEdge[direction]) {
                p = materialise(c);
                if (!p)
                    return;
            }
            p->updateFace(direction, !hidden);
        }
    }

    // Blocking of the cell's own faces by solid neighbours and the world's edge.
    if (p && !p->placeholder) {
        for (int32_t direction : kVisibilityOrder)
            p->getFace(direction)->setBlocked(isSolid(blockAt(step(c, direction))) || onEdge[direction]);
    }

    // The neighbours' faces toward the cell.
    const bool open = !p || !p->visible || !isCube(p);
    const bool covers = isSolid(p);
    for (int32_t side : {FaceTop, FaceBottom, FaceMinusX, FacePlusX, FaceMinusZ, FacePlusZ}) {
        const Cell at = step(c, side);
        Block* n = blockAt(at);
        if (!n)
            continue;
        const int32_t toward = oppositeFace(side);
        bool visible = open || (isSolid(n) && p->passable) || !isCube(n);
        if (!visible) {
            switch (side) {
            case FaceTop: visible = p->height < kFullSize || p->width < n->width || p->depth < n->depth; break;
            case FaceBottom: visible = n->height < kFullSize || p->width < n->width || p->depth < n->depth; break;
            case FaceMinusX:
            case FacePlusX: visible = p->height < n->height || p->width < kFullSize || n->width < kFullSize; break;
            default: visible = p->height < n->height || p->depth < kFullSize || n->depth < kFullSize; break;
            }
        }
        if (visible && n->placeholder) {
            n = materialise(at);
            if (!n)
                continue;
        }
        n->updateFace(toward, visible);
        if (BlockFace* face = ownFace(n, toward))
            face->setBlocked(covers);
    }

    // Surface links.
    const Linker linker(*this);
    if (!isSolid(p)) {
        for (int32_t side : {FaceTop, FaceBottom, FaceMinusX, FacePlusX, FaceMinusZ, FacePlusZ}) {
            const Cell at = step(c, side);
            const int32_t toward = oppositeFace(side);
            if (Block* n = linker.surfaceBlock(at))
                linker.linkEdges(n, at, toward, edgesTowardCell(toward));
        }
        linker.forEachWrapAround(c, [](BlockFace* a, BlockFace* b) { a->link(b, true); });
    } else {
        linker.forEachWrapAround(c, [](BlockFace* a, BlockFace* b) { a->unlink(b, true); });
        for (int32_t direction : {FaceTop, FaceBottom, FaceMinusX, FacePlusX, FaceMinusZ, FacePlusZ}) {
            const BlockFace* face = ownFace(p, direction);
            if (face && !face->blocked)
                linker.linkEdges(p, c, direction, edgesOf(direction));
        }
    }

    if (deferCornerShading)
        return;
    for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx)
            for (int32_t dz = -1; dz <= 1; ++dz)
                updateCornerShading(x + dx, y + dy, z + dz);
}

void Terrain::updateCornerShading(int32_t x, int32_t y, int32_t z)
{
    Block* block = getBlockAt(x, y, z);
    if (!block || block->placeholder || !block->visible || block->faceShape == 1)
        return;
    bool anyQuad = false;
    for (const BlockFace* face : block->faces)
        anyQuad = anyQuad || face->hasGeometry();
    if (!anyQuad)
        return;
    const Cell c{x, y, z};
    auto occludes = [this](Cell at) { return isBlockMeshed(getBlockAt(at.x, at.y, at.z)); };
    auto tallerOccluder = [&](Cell at) {
        const Block* other = getBlockAt(at.x, at.y, at.z);
        return isBlockMeshed(other) && other->height > block->height;
    };

    for (int32_t direction : {FaceTop, FaceBottom, FaceMinusX, FacePlusX, FaceMinusZ, FacePlusZ}) {
        BlockFace* face = block->getFace(direction);
        const Cell front = step(c, direction);
        if (occludes(front)) {
            for (uint8_t& corner : face->cornerShade)
                corner = kOccludedCorner;
            continue;
        }
        const auto corners = cornersOf(direction);
        for (size_t i = 0; i < corners.size(); ++i) {
            const auto [a, b] = corners[i];
            uint8_t shade = kOpenCorner;
            if (occludes(step(front, a)) || occludes(step(front, b)) || occludes(step(step(front, a), b)))
                shade = kOccludedCorner;
            else if (direction == FaceTop &&
                     (tallerOccluder(step(c, a)) || tallerOccluder(step(c, b)) || tallerOccluder(step(step(c, a), b))))
                shade = kStepCorner;
            face->cornerShade[i] = shade;
        }
    }
    block->setPaintColor(block->paintColor[0], block->paintColor[1], block->paintColor[2], block->faceAlpha);
}

bool Terrain::isBlockMeshed(const Block* block) const
{
    return block && !block->transparent && !block->noCornerShade;
}

void Terrain::updateColumnShading(int32_t x, int32_t z, Block* block)
{
    auto shade = [](Block* target, int32_t direction, float value) {
        if (BlockFace* face = ownFace(target, direction))
            face->setShade(value);
    };

    // The block's sides under a roof in the neighbouring columns; never unshaded here.
    if (block && !block->placeholder) {
        const Cell at{block->cellX, block->cellY, block->cellZ};
        for (int32_t side : {FacePlusX, FaceMinusX, FacePlusZ, FaceMinusZ}) {
            const Cell beside = step(at, side);
            if (!isInside(beside.x, 0, beside.z))
                continue;
            for (int32_t row = at.y + 1; row < sizeY; ++row)
                if (isLightBlocking(getBlockAt(beside.x, row, beside.z))) {
                    shade(block, side, kShade);
                    break;
                }
        }
    }

    if (x < 0 || x >= sizeX || z < 0 || z >= sizeZ)
        return;
    std::vector<Block*> rows(static_cast<size_t>(sizeY), nullptr);
    for (int32_t row = 0; row < sizeY; ++row)
        rows[static_cast<size_t>(row)] = getBlockAt(x, row, z);
    for (Block* falling : fallingBlocks)
        if (falling->cellX == x && falling->cellZ == z && falling->cellY >= 0 && falling->cellY < sizeY &&
            !rows[static_cast<size_t>(falling->cellY)])
            rows[static_cast<size_t>(falling->cellY)] = falling;

    float s = 0.0f;
    Block* prev = nullptr;
    for (int32_t row = sizeY - 1; row >= 0; --row) {
        Block* q = rows[static_cast<size_t>(row)];
        if (q)
            shade(q, FaceTop, s);
        else if (prev)
            shade(prev, FaceBottom, s);
        shade(getBlockAt(x - 1, row, z), FacePlusX, s);
        shade(getBlockAt(x + 1, row, z), FaceMinusX, s);
        shade(getBlockAt(x, row, z - 1), FacePlusZ, s);
        shade(getBlockAt(x, row, z + 1), FaceMinusZ, s);
        if (q && !q->transparent && !q->lightPassesThrough)
            s = kShade;
        prev = q;
    }
}

void Terrain::updateWorldFaces()
{
    // A block's corners depend only on the cells around it and on whether it
    // has quads, and both are final once the pass has left its neighbourhood:
    // one look at the finished world gives what the per-cell calls would.
    const bool deferring = deferCornerShading;
    deferCornerShading = true;
    for (int32_t x = 0; x < sizeX; ++x)
        for (int32_t z = 0; z < sizeZ; ++z) {
            for (int32_t y = 0; y < sizeY; ++y)
                if (getBlockAt(x, y, z))
                    updateBlockFaces(x, y, z);
            updateColumnShading(x, z, nullptr);
        }
    deferCornerShading = deferring;
    if (deferring)
        return;
    for (int32_t x = 0; x < sizeX; ++x)
        for (int32_t y = 0; y < sizeY; ++y)
            for (int32_t z = 0; z < sizeZ; ++z)
                updateCornerShading(x, y, z);
}

void Terrain::refreshFaceLights(Block* block)
{
    if (!block)
        return;
    const int32_t x = block->cellX;
    const int32_t y = block->cellY;
    const int32_t z = block->cellZ;
    const std::array<std::pair<int32_t, bool>, 6> faces = {{
        {FacePlusX, x >= sizeX - 1},
        {FaceMinusX, x == 0},
        {FaceTop, y >= sizeY - 1},
        {FaceBottom, y == 0},
        {FacePlusZ, z >= sizeZ - 1},
        {FaceMinusZ, z == 0},
    }};
    for (const auto& [direction, onEdge] : faces)
        if (!onEdge)
            block->getFace(direction)->updateLight();
}
