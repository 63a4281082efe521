// Per-frame culling of the chunk meshes.
#include "game/world/Terrain.h"
#include "velmar/engine/math/OrientedBox.h"
#include "velmar/engine/scene/Camera.h"

namespace {

// Hides a mesh but leaves it in the scene graph, unlike the empty meshes that cullChunks detaches.
void cullMesh(TerrainShape* mesh)
{
    mesh->culled = true;
    mesh->releaseTextures();
}

} // namespace

void Terrain::cullChunks(Camera* camera)
{
    // Must precede the loop, which tests boxes against worldFrustum.
    if (camera)
        camera->updateMatrices();
    // Mesh positions are in the terrain's frame; the camera is in the world's.
    const Vec3 origin{x, y, z};
    for (TerrainShape* mesh : meshes) {
        if (!mesh->hasContent()) {
            // Out of the scene graph entirely until it has content again.
            mesh->culled = true;
            if (mesh->getParent())
                mesh->getParent()->removeChild(mesh);
            mesh->releaseTextures();
            continue;
        }
        // Without a camera only empty meshes are handled; the others keep their last state.
        if (!camera)
            continue;
        const Vec3 eye = camera->position;
        const float dx = eye.x - (origin.x + mesh->chunkCenter.x);
        const float dy = eye.y - (origin.y + mesh->chunkCenter.y);
        const float dz = eye.z - (origin.z + mesh->chunkCenter.z);
        const float d2 = dx * dx + dy * dy + dz * dz;
        // Squares are compared to avoid a root, and the nearer limit wins: at distance 700 with
        // limits 1000 and 600, 490000 exceeds 360000, so the mesh is culled.
        if (d2 > viewDistance * viewDistance || d2 > mesh->drawDistance * mesh->drawDistance) {
            cullMesh(mesh);
            continue;
        }
        const Vec3 corner = mesh->getCorner();
        const float x0 = origin.x + corner.x, y0 = origin.y + corner.y, z0 = origin.z + corner.z;
        OrientedBox box(x0, y0, z0, x0 + mesh->width, y0 + mesh->height, z0 + mesh->depth);
        // The box is in world coordinates, like the frustum, hence the added origin.
        if (!boxIntersectsVolume(camera->worldFrustum, box)) {
            cullMesh(mesh);
            continue;
        }
        mesh->culled = false;
        // Reattaches a mesh that was detached while empty.
        if (!mesh->getParent())
            addChild(mesh);
        if (mesh->isAnimated()) {
            // Here d2 is already within both cull limits, so textureDistance matters only when it
            // is shorter than them.
            if (d2 <= mesh->textureDistance * mesh->textureDistance)
                mesh->attachTextures();
            else
                mesh->releaseTextures();
        }
    }
}
