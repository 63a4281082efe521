#pragma once

#include <cstdint>
#include <string>

#include "velmar/engine/drawables/Model.h"

class BuildableObject;
class Box;
class Event;
class Terrain;

// The model of anything standing in the block world (block models,
// characters, items on the ground). It is lit by exactly one of the terrain's
// sixteen level lights, chosen through the excluded light categories, and
// takes its level again after every update (global event 15).
class TerrainModel : public Model {
public:
    static constexpr int32_t kUpdatedEvent = 15;
    static constexpr int32_t kLevelLights = 16;

    TerrainModel();
    // An empty name loads nothing.
    TerrainModel(Terrain* terrain, const std::string& modelName);
    ~TerrainModel() override;

    TerrainModel(const TerrainModel&) = delete;
    TerrainModel& operator=(const TerrainModel&) = delete;

    // From the terrain's cell under the model, or from the parent model; a
    // model without a parent or without a terrain keeps its level.
    virtual void updateLightLevel();
    virtual void setLightLevel(int32_t level);
    virtual uint8_t getLightLevel() const;
    // Characters and items hook their turn here; the terrain's turn calls it.
    virtual void updateTurn();
    virtual void refreshLightLevel(Event* event);

    // The level light (1-16) that lights a model of that level.
    static int32_t levelLightFor(int32_t level);
    // Every light category but that level light's.
    static uint32_t exclusionMaskFor(int32_t level);

    Terrain* terrain = nullptr; // not owned
    uint8_t lightLevel = 0;

private:
    void listenForUpdates();
};

// A small model of one catalogue object built on the spot: a box with the
// object's tinted face texture, or the object's model files (a turret's base
// and gun, a spotlight's base and lamp). Children are made once, here.
class TerrainBlockModel : public TerrainModel {
public:
    TerrainBlockModel(Terrain* terrain, const BuildableObject& object);
    ~TerrainBlockModel() override;

    void setLightLevel(int32_t level) override;
    // The box form's texture: the icon, or the one face shared by the plants.
    static std::string boxTextureFor(const BuildableObject& object);

    Box* iconBox = nullptr; // a child, owned through the display tree

private:
    void buildBox(const BuildableObject& object);
    void buildModels(const BuildableObject& object);
};
