#pragma once

#include "ItemTestSupport.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "velmar/profile/Currencies.h"

// The catalogue as the game has it after loading its content and a profile:
// the template and the local table built. Every table is given up afterwards.
class CatalogueTest : public ItemTest {
protected:
    void SetUp() override
    {
        ItemTest::SetUp();
        rebuildBuildableObjectTemplates();
        createBuildableObjects(0);
    }

    void TearDown() override
    {
        BuildableObjectCatalogue& catalogue = BuildableObjectCatalogue::get();
        catalogue.destroyAll();
        catalogue.freeBuild = false;
        clearCurrencies();
        ItemTest::TearDown();
    }
};
