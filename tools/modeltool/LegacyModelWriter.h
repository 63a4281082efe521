#pragma once

#include <cstdint>
#include <vector>

class Vqb2Collection;

// The one-stream layout of versions 1.00 to 1.02 for a collection holding all
// its parts (dummies from 1.01, their rotations from 1.02). Old files are only
// read by the engine; the tool writes them to exercise that reader.
std::vector<uint8_t> legacyModelBytes(const Vqb2Collection& collection, float version);
