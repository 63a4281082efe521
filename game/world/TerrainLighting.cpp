// Block lights: spreading them over the open cells, and the cells' corners.
#include <algorithm>
#include <cmath>
#include <string>

#include "game/blocks/Block.h"
#include "game/blocks/BlockFace.h"
#include "game/blocks/FaceDirection.h"
#include "game/world/LightSearchPool.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainIconSystem.h"
#include "game/world/TerrainLight.h"
#include "game/world/TerrainShadowSystem.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/DataBindings.h"
#include "velmar/engine/math/MathHelpers.h"
#include "velmar/engine/scene/Layer3D.h"
#include "velmar/engine/scene/Light.h"

namespace {

constexpr int32_t kLevelLightCount = 16;

// The weak reference that tells whether level light i still lives (its layer
// deletes it when the layer goes first).
std::string levelLightName(int32_t index)
{
    return "levelLight" + std::to_string(index);
}

uint8_t scaledChannel(int32_t channel, float factor)
{
    // The fraction is dropped and the result held in a byte's range: 200 at factor 0.5 gives 100,
    // and at 1.5 it gives 255 instead of wrapping.
    return static_cast<uint8_t>(std::clamp(truncateToInt32(static_cast<float>(channel) * factor), 0, 255));
}

// The index in cornerLight of the corner on the given sides (each -1 or +1):
// the top layer first, then (-x,-z), (+x,-z), (-x,+z), (+x,+z).
int32_t cornerIndex(int32_t sx, int32_t sy, int32_t sz)
{
    // Bit 0 is the +x side, bit 1 the +z side and bit 2 the lower layer. Sides (+1, -1, +1) give 4
    // + 2 + 1 = 7.
    return (sy > 0 ? 0 : 4) + (sz > 0 ? 2 : 0) + (sx > 0 ? 1 : 0);
}

// The inverse of cornerIndex for one axis: 0 is x, 1 is y, anything else z. Corner 7 gives +1, -1
// and +1.
int32_t cornerSide(int32_t index, int32_t axis)
{
    switch (axis) {
    case 0: return (index & 1) ? 1 : -1;
    case 1: return index < 4 ? 1 : -1;
    default: return (index & 2) ? 1 : -1;
    }
}

// Whether the cell at offset d shares the corner (each offset 0 or that side).
bool sharesCorner(int32_t dx, int32_t dy, int32_t dz, int32_t corner)
{
    // For corner 1 (+x, top, -z) the cell at (1, 0, 0) shares it, while the one at (-1, 0, 0) does
    // not.
    return (dx == 0 || dx == cornerSide(corner, 0)) && (dy == 0 || dy == cornerSide(corner, 1)) &&
           (dz == 0 || dz == cornerSide(corner, 2));
}

// The shared corner as the neighbour at offset d numbers it: flipped on every
// axis the neighbour is offset along.
int32_t cornerSeenFrom(int32_t dx, int32_t dy, int32_t dz, int32_t corner)
{
    const int32_t sx = cornerSide(corner, 0), sy = cornerSide(corner, 1), sz = cornerSide(corner, 2);
    // Corner 1 (+x, top, -z) is corner 0 (-x, top, -z) for the neighbour at dx = 1.
    return cornerIndex(dx == 0 ? sx : -sx, dy == 0 ? sy : -sy, dz == 0 ? sz : -sz);
}

// The search queue, kept sorted by cost; a node goes before nodes of equal
// or higher cost.
struct SearchQueue {
    // The cheapest node is at the head and the dearest at the tail.
    LightSearchNode* head = nullptr;
    LightSearchNode* tail = nullptr;

    // Walks from the tail, since new nodes tend to cost more than the queued ones. With costs 1,
    // 2, 2 queued, a new 2 goes between the 1 and the first 2.
    void insert(LightSearchNode* node)
    {
        LightSearchNode* after = tail;
        while (after && after->cost >= node->cost)
            after = after->previous;
        node->previous = after;
        node->next = after ? after->next : head;
        (node->next ? node->next->previous : tail) = node;
        (after ? after->next : head) = node;
    }

    // The node must be in this queue, because the head or tail is moved when it has no neighbour
    // on that side. Its own links are cleared for its next use.
    void unlink(LightSearchNode* node)
    {
        (node->previous ? node->previous->next : head) = node->next;
        (node->next ? node->next->previous : tail) = node->previous;
        node->previous = node->next = nullptr;
    }

    // Null on an empty queue, which is what ends the search loop.
    LightSearchNode* pop()
    {
        LightSearchNode* node = head;
        if (node)
            unlink(node);
        return node;
    }
};

// Takes away everything the light added.
void withdrawLight(Terrain& terrain, TerrainLight& light)
{
    for (LitCell& lit : light.litCells) {
        if (lit.amount == 0)
            continue;
        if (TerrainCell* cell = terrain.getCellData(lit.x, lit.y, lit.z)) {
            // Subtracts what this light recorded for the cell; contributions of other lights stay.
            cell->lightLevel = static_cast<uint8_t>(std::max(cell->lightLevel - lit.amount, 0));
            terrain.markCellDirty(cell);
        }
        // Zeroed so that withdrawing a second time changes nothing.
        lit.amount = 0;
    }
}

// A uniform-cost search from the light's cell over the open cells, then each
// done cell within the range lit by its cost. The pool bounds the search:
// once it is used up no further cell is queued and the queued ones finish.
void spreadLight(Terrain& terrain, TerrainLight& light, int32_t x, int32_t y, int32_t z)
{
    // The radius is in world units; the range is in whole cells with the fraction dropped.
    const int32_t range = truncateToInt32(light.radius * terrain.inverseBlockSize);
    // The nodes are shared storage that each search fills again from the start. A cell's
    // lightSearchNode therefore means something only while its stamp is this search's queuedStamp.
    std::vector<LightSearchNode>& pool = lightSearchPool();
    size_t used = 0;
    const int32_t queuedStamp = nextUniqueId();
    const int32_t doneStamp = nextUniqueId();
    // Takes the next unused node for a cell and stamps the cell as queued, or returns null when
    // the pool is used up. The pool is not resized during the search, so node pointers stay valid.
    auto take = [&](TerrainCell* cell, int32_t cost) -> LightSearchNode* {
        if (used >= pool.size())
            return nullptr;
        LightSearchNode* node = &pool[used++];
        *node = LightSearchNode{cost, nullptr, nullptr, cell};
        cell->lightSearchNode = node;
        cell->searchStamp = queuedStamp;
        return node;
    };

    SearchQueue queue;
    SearchQueue done;
    // The light's own cell is not tested for being open, so a light inside a solid block still
    // spreads outwards. The cell must lie inside the world, which setLightCell checks first.
    queue.insert(take(terrain.getCellData(x, y, z), 0));
    while (LightSearchNode* node = queue.pop()) {
        // Nodes leave the queue in order of cost and a step costs at least 1, so the cost of a
        // popped cell is final.
        node->cell->searchStamp = doneStamp;
        // The done list reuses the queue's links. It is appended to directly, as the nodes already
        // come in cost order, and pop has cleared the node's next link.
        node->previous = done.tail;
        (done.tail ? done.tail->next : done.head) = node;
        done.tail = node;
        // A cell at the full range is kept but not expanded, since beyond it nothing would be
        // added.
        if (node->cost >= range)
            continue;
        for (int32_t direction = 0; direction < 6; ++direction) {
            const FaceOffset offset = faceOffset(direction);
            const int32_t nx = node->cell->x + offset.dx;
            const int32_t ny = node->cell->y + offset.dy;
            const int32_t nz = node->cell->z + offset.dz;
            TerrainCell* next = terrain.getCellData(nx, ny, nz);
            if (!next || next->searchStamp == doneStamp)
                continue;
            const Block* block = terrain.getBlockAt(nx, ny, nz);
            // Entering an empty cell costs 1, and entering a block that lets light through costs
            // 2, so light fades faster through such blocks.
            const int32_t cost = node->cost + 1 + (block && block->lightPassesThrough ? 1 : 0);
            if (next->searchStamp == queuedStamp) {
                LightSearchNode* queued = next->lightSearchNode;
                if (cost < queued->cost) {
                    // Changing the cost in place would break the queue's order, so the node is
                    // taken out and inserted again.
                    queue.unlink(queued);
                    queued->cost = cost;
                    queue.insert(queued);
                }
                continue;
            }
            if (!terrain.isCellNonSolid(nx, ny, nz)) {
                // A solid cell is stamped done without joining the done list: it gets no light,
                // passes none on and is not examined again by this search.
                next->searchStamp = doneStamp;
                continue;
            }
            if (LightSearchNode* fresh = take(next, cost))
                queue.insert(fresh);
        }
    }

    // Sums saturate at 255, and each entry keeps what was really added, so a
    // removal brings the cell back exactly.
    light.litCells.clear();
    for (LightSearchNode* node = done.tail; node; node = node->previous) {
        // A node at range - 1 that steps into a light-passing block gets range + 1, so a cost can
        // lie beyond the range.
        if (node->cost > range)
            continue;
        int32_t amount = 0;
        // The light falls off evenly with cost. With range 4 and intensity 200, cost 1 gives 150,
        // cost 2 gives 100 and cost 4 gives 0. The test also keeps a range of 0 from being divided
        // by.
        if (node->cost < range)
            amount = std::max(
                static_cast<int32_t>((1.0 - static_cast<double>(node->cost) / range) * light.intensity), 0);
        TerrainCell* cell = node->cell;
        // A cell at 200 that is offered 150 takes 55, and 55 is what gets recorded.
        const int32_t added = std::min(amount, 255 - cell->lightLevel);
        cell->lightLevel = static_cast<uint8_t>(cell->lightLevel + added);
        light.litCells.push_back({cell->x, cell->y, cell->z, static_cast<uint8_t>(added)});
        terrain.markCellDirty(cell);
    }
}

// A directional light of the terrain, added to the 3-D root layer when there is one.
Light* makeSceneLight(uint32_t categories)
{
    auto* light = new Light(kLightDirectional);
    light->categories = categories;
    light->directionX = 0.2f;
    light->directionY = 1.0f;
    light->directionZ = 0.0f;
    // Without a 3-D root layer the light is still made and returned, but belongs to no layer.
    if (layer3D)
        layer3D->addLight(light);
    return light;
}

void updateFaceLight(Block* block, int32_t direction)
{
    if (block && block->faces[direction])
        block->faces[direction]->updateLight();
}

} // namespace

// Makes the ambient light in category bit 0 and sixteen level lights in bits 1 to 16, then the
// shadow and icon systems as children of the terrain.
void Terrain::setUpLighting()
{
    Light* ambient = makeSceneLight(1u);
    ambient->ambientFraction = 0.75f;
    // The layer deletes its lights when it goes: the terrain's pointer must
    // hear of it.
    setObjectReference(&ambientLight, ambient);

    levelLights.reserve(kLevelLightCount);
    for (int32_t i = 1; i <= kLevelLightCount; ++i) {
        Light* light = makeSceneLight(1u << i);
        // Steps of one sixteenth: light 1 gets 0.0625 and light 16 gets 1.0.
        light->intensity = static_cast<float>(i) * 0.0625f;
        levelLights.push_back(light);
        // The name uses the light's index in levelLights, one less than i, because getLevelLight
        // looks it up by that index.
        setWeakReference(levelLightName(i - 1), light);
    }

    shadowSystem = new TerrainShadowSystem();
    addChild(shadowSystem);
    iconSystem = new TerrainIconSystem(this);
    addChild(iconSystem);
}

// Ends the icon system's link to this terrain: it stops listening, its icons die and its terrain
// pointer becomes null.
void Terrain::detachIconSystem()
{
    if (iconSystem)
        iconSystem->attachToTerrain(nullptr);
}

void Terrain::releaseLights()
{
    for (TerrainLight* light : lights) {
        // With the pointer cleared first, the light's release skips removeLight, which would
        // otherwise change this list during the loop and withdraw the light cell by cell.
        light->terrain = nullptr;
        light->release(1);
    }
    lights.clear();
    // The scene lights this terrain made leave their layer with it.
    for (int32_t i = 0; i < static_cast<int32_t>(levelLights.size()); ++i)
        if (Light* light = getLevelLight(i))
            light->release(1);
    levelLights.clear();
    // Clearing the reference also empties ambientLight, so the pointer is held here for the
    // release that follows.
    if (Light* held = ambientLight) {
        setObjectReference(&ambientLight, static_cast<Light*>(nullptr));
        held->release(1);
    }
}

// Returns null for an index out of range and for a light that no longer lives.
Light* Terrain::getLevelLight(int32_t index)
{
    if (index < 0 || index >= static_cast<int32_t>(levelLights.size()))
        return nullptr;
    // The stored pointer alone cannot show that the layer has deleted the light, so the weak
    // reference is asked before the pointer is given out.
    bool alive = false;
    if (const DataBindings* bound = getBindings()) {
        const auto found = bound->weakReferences.find(levelLightName(index));
        alive = found != bound->weakReferences.end() && found->second.getTarget();
    }
    if (!alive)
        levelLights[index] = nullptr;
    return levelLights[index];
}

void Terrain::setAmbientColor(int32_t r, int32_t g, int32_t b, float value)
{
    // The colour is kept unscaled, so setBrightness can apply a new brightness to it without
    // adding up rounding losses.
    ambientColor[0] = r;
    ambientColor[1] = g;
    ambientColor[2] = b;
    brightness = value;
    if (ambientLight)
        ambientLight->setColor(scaledChannel(r, value), scaledChannel(g, value), scaledChannel(b, value));
}

void Terrain::setBrightness(float value)
{
    if (value == brightness)
        return;
    setAmbientColor(ambientColor[0], ambientColor[1], ambientColor[2], value);
}

int32_t Terrain::getLightLevel(int32_t x, int32_t y, int32_t z)
{
    // Brightness sets a lower bound for the answer. At 0.5 the bound is 8: a cell at 3 reports 8,
    // a cell at 20 reports 20, and a position without a cell reports 8.
    const float floor = brightness * 16.0f;
    const TerrainCell* cell = getCellData(x, y, z);
    return truncateToInt32(cell ? std::max(static_cast<float>(cell->lightLevel), floor) : floor);
}

int32_t Terrain::getLightLevelWorld(float x, float y, float z)
{
    return getLightLevel(worldToCell(x), worldToCell(y), worldToCell(z));
}

TerrainLight* Terrain::addLightAtWorld(int32_t intensity, float radius, float x, float y, float z)
{
    // The intensity is clamped before it becomes a byte, so 300 turns into 255 rather than
    // wrapping to 44. The constructor puts the light in this terrain's list, which setLightCell
    // requires.
    auto* light = new TerrainLight(this, static_cast<uint8_t>(std::clamp(intensity, 0, 255)), radius);
    setLightPosition(light, false, x, y, z);
    return light;
}

TerrainLight* Terrain::addLightAt(int32_t intensity, int32_t x, int32_t y, int32_t z, float radius)
{
    auto* light = new TerrainLight(this, static_cast<uint8_t>(std::clamp(intensity, 0, 255)), radius);
    // Not forced, so the light is only marked pending and starts to shine with the next
    // updateLights.
    setLightCell(light, x, y, z, false);
    return light;
}

void Terrain::removeLight(TerrainLight* light)
{
    if (!light || light->terrain != this)
        return;
    // With a positive radius this lies far outside the world. The forced move withdraws the light
    // and then stops at the inside test, so nothing is spread again. It must come before the
    // terrain pointer is cleared, or setLightCell would refuse the light.
    const float outside = -100.0f * light->radius;
    setLightPosition(light, true, outside, outside, outside);
    lights.remove(light);
    // Out of the list, the terrain no longer answers for it.
    light->terrain = nullptr;
}

void Terrain::setLightCell(TerrainLight* light, int32_t x, int32_t y, int32_t z, bool force)
{
    // Only a light of this terrain's list is placed: what it adds must be
    // taken away again when the terrain lets it go.
    if (!light || light->terrain != this)
        return;
    const auto fx = static_cast<float>(x), fy = static_cast<float>(y), fz = static_cast<float>(z);
    // An unforced move within the same cell costs nothing. Forcing is needed to spread again in
    // place after blocks around the light have changed.
    if (!force && light->cell.x == fx && light->cell.y == fy && light->cell.z == fz)
        return;
    light->cell = {fx, fy, fz};
    light->position = getBlockCenter(x, y, z);
    // An unforced move records only the new cell. The old contributions stay in the grid until
    // updateLights forces the change, so several moves in between cost one search.
    if (!force) {
        light->pending = true;
        return;
    }
    light->pending = false;
    // The old contributions go first, since the new spread overwrites the list that records them.
    // A light that is outside or has intensity 0 ends here with nothing in the grid.
    withdrawLight(*this, *light);
    if (!isInside(x, y, z) || light->intensity == 0)
        return;
    spreadLight(*this, *light, x, y, z);
}

void Terrain::setLightPosition(TerrainLight* light, bool force, float x, float y, float z)
{
    setLightCell(light, worldToCell(x), worldToCell(y), worldToCell(z), force);
}

bool Terrain::isCellNonSolid(int32_t x, int32_t y, int32_t z)
{
    const Block* block = getBlockAt(x, y, z);
    // Open to light are empty cells, transparent blocks and blocks that light passes through. The
    // search and the corner averages both use this test.
    return !block || block->transparent || block->lightPassesThrough;
}

void Terrain::markCellDirty(TerrainCell* cell)
{
    // The flag keeps a cell from being queued twice, however many lights touch it before the next
    // update.
    if (!cell || cell->lightQueued)
        return;
    cell->lightQueued = 1;
    dirtyCells.push_back(cell);
}

void Terrain::markCellDirtyAt(int32_t x, int32_t y, int32_t z)
{
    markCellDirty(getCellData(x, y, z));
}

// Carries a cell's new light level to what is drawn around it. Smooth lighting averages the
// corners, shares them with the neighbours and updates the faces nearby; otherwise only the six
// faces looking into the cell are updated.
void Terrain::updateCellLight(int32_t x, int32_t y, int32_t z)
{
    TerrainCell* cell = getCellData(x, y, z);
    if (!cell)
        return;
    cell->lightQueued = 0;
    if (smoothLighting) {
        // Holds the open neighbours only, indexed from 0 to 26 by their offsets. Solid neighbours
        // and the cell itself stay null.
        TerrainCell* kept[27] = {};
        auto slot = [](int32_t dx, int32_t dy, int32_t dz) { return (dx + 1) * 9 + (dy + 1) * 3 + (dz + 1); };
        for (int32_t dx = -1; dx <= 1; ++dx)
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dz = -1; dz <= 1; ++dz)
                    if ((dx || dy || dz) && isCellNonSolid(x + dx, y + dy, z + dz))
                        kept[slot(dx, dy, dz)] = getCellData(x + dx, y + dy, z + dz);
        for (int32_t corner = 0; corner < 8; ++corner) {
            // Averages the cell with up to seven open cells that meet at the corner. Solid cells
            // are left out of the count, so they do not darken it: levels 100, 60, 40 and 0 give
            // 200 / 4 = 50.
            int32_t sum = cell->lightLevel;
            int32_t count = 1;
            const int32_t sx = cornerSide(corner, 0), sy = cornerSide(corner, 1), sz = cornerSide(corner, 2);
            for (int32_t dx : {0, sx})
                for (int32_t dy : {0, sy})
                    for (int32_t dz : {0, sz})
                        if (const TerrainCell* other = kept[slot(dx, dy, dz)]; other && (dx || dy || dz)) {
                            sum += other->lightLevel;
                            ++count;
                        }
            cell->cornerLight[corner] = static_cast<uint8_t>(sum / count);
        }
        // The other open cells at a corner receive the same value under their own numbering, so
        // neighbouring cells agree and no edge shows between them.
        for (int32_t dx = -1; dx <= 1; ++dx)
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dz = -1; dz <= 1; ++dz)
                    if (TerrainCell* other = (dx || dy || dz) ? kept[slot(dx, dy, dz)] : nullptr)
                        for (int32_t corner = 0; corner < 8; ++corner)
                            if (sharesCorner(dx, dy, dz, corner))
                                other->cornerLight[cornerSeenFrom(dx, dy, dz, corner)] = cell->cornerLight[corner];
        // Every corner is in place before a face reads it.
        for (int32_t dx = -1; dx <= 1; ++dx)
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dz = -1; dz <= 1; ++dz) {
                    if (!dx && !dy && !dz)
                        continue;
                    Block* block = getBlockAt(x + dx, y + dy, z + dz);
                    if (!block)
                        continue;
                    for (int32_t direction = 0; direction < 6; ++direction) {
                        const FaceOffset away = faceOffset(direction);
                        // A face pointing further away from the cell does not touch its corners.
                        // The block at (1, 1, 0) skips its +x and +y faces and updates the other
                        // four.
                        if ((dx && away.dx == dx) || (dy && away.dy == dy) || (dz && away.dz == dz))
                            continue;
                        updateFaceLight(block, direction);
                    }
                }
    } else {
        // Without smoothing, the neighbour in a direction shows the cell its opposite face, so
        // that one face per neighbour is enough.
        for (int32_t direction = 0; direction < 6; ++direction) {
            const FaceOffset toward = faceOffset(direction);
            updateFaceLight(getBlockAt(x + toward.dx, y + toward.dy, z + toward.dz), oppositeFace(direction));
        }
    }
    if (Block* own = getBlockAt(x, y, z))
        own->refreshModel();
}

void Terrain::markLightsNear(int32_t x, int32_t y, int32_t z)
{
    for (TerrainLight* light : lights) {
        // The radius is turned into cells and rounded up: 120 gives 2.4, so 3. A light at squared
        // distance 8 is then marked, while one at 9 is not.
        const auto reach = static_cast<double>(std::ceil(light->radius * 0.02f));
        const double dx = light->cell.x - x, dy = light->cell.y - y, dz = light->cell.z - z;
        if (dx * dx + dy * dy + dz * dz < reach * reach)
            light->pending = true;
    }
}

// Lights come before cells, because withdrawing and spreading are what queue the cells. A cell
// touched by several lights is then updated once, with its final level.
void Terrain::updateLights()
{
    for (TerrainLight* light : lights)
        if (light->pending) {
            // Forced, because the light's cell has not changed since it was recorded and an
            // unforced call would return early.
            setLightCell(light, truncateToInt32(light->cell.x), truncateToInt32(light->cell.y),
                         truncateToInt32(light->cell.z), true);
            light->pending = false;
        }
    // Each queued record once, in queue order; updating a cell queues none.
    for (size_t i = 0; i < dirtyCells.size(); ++i) {
        TerrainCell* cell = dirtyCells[i];
        updateCellLight(cell->x, cell->y, cell->z);
        cell->lightQueued = 0;
    }
    dirtyCells.clear();
}
