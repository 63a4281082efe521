#include <benchmark/benchmark.h>

#include <vector>

#include "game/blocks/Block.h"
#include "game/blocks/BlockFace.h"
#include "game/blocks/BlockFactory.h"
#include "game/blocks/PathSearchNode.h"
#include "game/characters/TerrainCharacter.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainPath.h"
#include "game/world/TerrainShape.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/math/Random.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Layer3D.h"

namespace {

constexpr int kGround = 9;

// Flat ground one block deep whose top faces are linked to their four
// neighbours, the surface the path search walks.
void buildLinkedSurface(Terrain& terrain, int size)
{
    for (int x = 0; x < size; ++x)
        for (int z = 0; z < size; ++z) {
            Block* block = createBlock(&terrain, kGround, 0, -1);
            block->moveToCell(x, 0, z);
            terrain.setCellBlock(block, x, 0, z);
        }
    for (int x = 0; x < size; ++x)
        for (int z = 0; z < size; ++z) {
            BlockFace* face = terrain.getBlockAt(x, 0, z)->getFace(FaceTop);
            if (x + 1 < size)
                face->link(terrain.getBlockAt(x + 1, 0, z)->getFace(FaceTop), true);
            if (z + 1 < size)
                face->link(terrain.getBlockAt(x, 0, z + 1)->getFace(FaceTop), true);
        }
}

void tearDown(Terrain* terrain, std::vector<TerrainCharacter*>& characters)
{
    buildGoalClaimGrid(nullptr);
    for (TerrainCharacter* c : characters) {
        c->terrain = nullptr; // deleted after the terrain
        c->release(1);
    }
    delete terrain;
    deleteQueuedBlocks();
    flushReleasedObjects();
}

// One search from one edge of a 128 x 128 surface to the other (A* over
// top faces with the synchronised cost draws), then the waypoints.
void BM_PathAcross128Surface(benchmark::State& state)
{
    constexpr int kSize = 128;
    seedSyncedRandom(99);
    auto* terrain = new Terrain(kSize, 4, kSize);
    buildLinkedSurface(*terrain, kSize);
    buildGoalClaimGrid(terrain);
    auto* walker = new TerrainCharacter();
    walker->terrain = terrain;
    walker->setPosition(25, 51, kSize * 25.0f + 25);
    walker->occupiedCell = Vec3{0, 0, kSize / 2.0f};
    walker->occupiedFace = FaceTop;
    std::vector<TerrainCharacter*> characters{walker};
    const int goalX = static_cast<int>(state.range(0));
    auto* path = new TerrainPath(terrain);
    path->maxExpansions = kPathNodePoolSize;

    int64_t expansions = 0;
    int64_t partial = 0;
    for (auto _ : state) {
        path->findPath(walker, goalX, 0, kSize / 2, -1, false);
        expansions += path->expansions;
        partial += path->partial ? 1 : 0;
        benchmark::DoNotOptimize(path->waypointCount);
    }
    state.counters["expansions"] =
        benchmark::Counter(static_cast<double>(expansions), benchmark::Counter::kAvgIterations);
    state.counters["partial"] = benchmark::Counter(static_cast<double>(partial), benchmark::Counter::kAvgIterations);
    state.counters["waypoints"] = path->waypointCount;
    path->reset();
    delete path;
    tearDown(terrain, characters);
}
BENCHMARK(BM_PathAcross128Surface)->Arg(32)->Arg(127)->Unit(benchmark::kMicrosecond);

// A chunk mesh that always passes its own screen test, so the pick looks at
// every block of every mesh: the pick's own cost without the mesh culling.
class OpenMesh : public TerrainShape {
public:
    OpenMesh() : TerrainShape(kSolidKind, 10, 10, 10) {}
    bool hitTestPoint(bool, float, float) override { return true; }
};

// A tap on a 64 x 64 ground surface seen from above at an angle: every top
// block in 49 chunk meshes is tested against the camera ray.
void BM_RayPick(benchmark::State& state)
{
    constexpr int kSize = 64;
    constexpr int kChunks = (kSize + 9) / 10;
    auto* terrain = new Terrain(kSize, 16, kSize);
    std::vector<OpenMesh*> meshes;
    for (int i = 0; i < kChunks * kChunks; ++i) {
        auto* mesh = new OpenMesh();
        terrain->addChild(mesh);
        terrain->meshes.push_back(mesh);
        meshes.push_back(mesh);
    }
    for (int x = 0; x < kSize; ++x)
        for (int z = 0; z < kSize; ++z) {
            Block* block = createBlock(terrain, kGround, 0, -1);
            block->moveToCell(x, 7, z);
            terrain->setCellBlock(block, x, 7, z);
            meshes[static_cast<size_t>((x / 10) * kChunks + z / 10)]->meshBlocks.push_back(block);
        }
    auto* saved = layer3D;
    layer3D = new Layer3D();
    Camera* camera = layer3D->getCamera();
    camera->setScreenSize(640.0f, 480.0f);
    camera->setPosition(1600.0f, 1200.0f, 4200.0f);
    std::vector<TerrainCharacter*> characters;

    int64_t hits = 0;
    for (auto _ : state) {
        Vec3 hit;
        BlockFace* face = terrain->pickBlockAtScreenPoint(hit, false, false, false, 320.0f, 100.0f, 1e6f);
        hits += face ? 1 : 0;
        benchmark::DoNotOptimize(face);
    }
    state.counters["hits"] = benchmark::Counter(static_cast<double>(hits), benchmark::Counter::kAvgIterations);
    state.counters["blocks"] = kSize * kSize;
    delete layer3D;
    layer3D = saved;
    tearDown(terrain, characters);
}
BENCHMARK(BM_RayPick)->Unit(benchmark::kMicrosecond);

// A turret's line of sight: a segment of 120 cells across open ground that
// ends in a hill, coarse and precise.
void BM_RaycastSegment(benchmark::State& state)
{
    constexpr int kSize = 128;
    auto* terrain = new Terrain(kSize, 8, 8);
    for (int x = 0; x < kSize; ++x) {
        Block* block = createBlock(terrain, kGround, 0, -1);
        block->moveToCell(x, 0, 4);
        terrain->setCellBlock(block, x, 0, 4);
    }
    Block* hill = createBlock(terrain, kGround, 0, -1);
    hill->moveToCell(121, 1, 4);
    terrain->setCellBlock(hill, 121, 1, 4);
    for (int i = 0; i < 6; ++i)
        hill->getFace(i)->geometryIndex = i;
    const bool precise = state.range(0) != 0;
    const Vec3 from{25, 75, 225};
    const Vec3 to{kSize * 50.0f - 25, 75, 225};
    std::vector<TerrainCharacter*> characters;

    int64_t hits = 0;
    for (auto _ : state) {
        Vec3 hit;
        BlockFace* face = terrain->raycastBlocks(hit, 0, false, false, precise, false, from, to);
        hits += face ? 1 : 0;
        benchmark::DoNotOptimize(face);
    }
    state.counters["hits"] = benchmark::Counter(static_cast<double>(hits), benchmark::Counter::kAvgIterations);
    tearDown(terrain, characters);
}
BENCHMARK(BM_RaycastSegment)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

} // namespace
