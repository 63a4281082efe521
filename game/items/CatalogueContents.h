#pragma once

class BuildableObject;

// The game rules of every catalogue entry, by its catalogue id: name, build
// group, price, level requirements, slots, allowed modifications, weapon
// settings and the equipment's use settings. An id the catalogue does not
// define is only hidden. What is only shown (texts, icons, models, sounds)
// comes from applyCatalogueLooks.
void applyCatalogueContents(BuildableObject& object);
