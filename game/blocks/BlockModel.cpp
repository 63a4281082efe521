// A block drawn by a model.
#include "game/blocks/Block.h"

#include "game/world/Terrain.h"
#include "game/world/TerrainModel.h"

void Block::setModel(TerrainModel* newModel)
{
    if (newModel != model)
        releaseModel();
    if (!terrain) {
        // A detached block draws nothing and keeps no model.
        if (newModel)
            newModel->release(1);
        model = nullptr;
        return;
    }
    model = newModel;
    if (!model)
        return;
    model->terrain = terrain;
    // Standing on the cell floor.
    model->setPosition(center.x, corner.y, center.z);
    if (model->getParent() != terrain)
        terrain->addChild(model);
    if (placeholder)
        model->setColor(model->color, 0.0f);
}

void Block::refreshModel()
{
    if (model)
        model->updateLightLevel();
}

void Block::releaseModel()
{
    if (!model)
        return;
    // Taken off its parent by the release itself.
    model->release(1);
    model = nullptr;
}

void Block::moveModel(float dx, float dy, float dz)
{
    if (!model)
        return;
    model->translate(dx, dy, dz);
    refreshModel();
}

void Block::setModelColor(uint8_t r, uint8_t g, uint8_t b)
{
    if (model)
        model->setColorRGB(r, g, b);
}
