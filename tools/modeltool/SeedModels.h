#pragma once

#include <string>

#include "tools/modeltool/ModelDescription.h"

// A small procedural model that touches every part of the format: two meshes
// (an animated box with tangents, colours and a light map, and a quad), three
// stored frames, two dummies and two animations.
ModelSource seedModelSource(bool floatPositions);

// Writes the reader's seed corpus into a directory: the seed model in the
// chunked layout with 16-bit and with float positions, and in the layouts
// 1.02, 1.01 and 1.00, each with its descriptor beside it.
bool writeSeedCorpus(const std::string& directory, std::string& error);
