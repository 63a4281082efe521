#pragma once

class BuildableObject;

// What only shows of a catalogue entry, by its catalogue id: description,
// icon and tint, models, sounds, and the model and sounds of its weapon. It
// changes no game rule; applyCatalogueContents must have run first (the
// weapon is made there).
void applyCatalogueLooks(BuildableObject& object);
