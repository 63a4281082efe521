#pragma once

class Vqb2Collection;

// Fills the collection's materials, texture set count and cull flag from its
// descriptor. Normal maps are created disabled while fullLighting is off.
void readModelMaterials(Vqb2Collection& collection);
// Gives meshes their shader names and light maps. False, with an error line,
// for a render object naming a mesh the collection does not have.
bool readRenderObjects(Vqb2Collection& collection);
