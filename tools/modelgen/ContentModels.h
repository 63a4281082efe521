#pragma once

#include <string>
#include <vector>

#include "tools/modeltool/ModelDescription.h"

// Every model file the game loads, built from primitives by name. Units are
// the world's (a block is 50 wide); y is up and models face -z. Characters
// and worn or held items have their origin where they attach: characters at
// their feet, held items at the grip, worn items at their attachment point.

// The model files this generator knows, in byte order ("turret_MG.vqb2", ...).
std::vector<std::string> contentModelFiles();

// False, with a message, for a file it does not know.
bool buildContentModel(const std::string& file, ModelSource& out, std::string& error);
