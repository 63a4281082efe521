#pragma once

#include <string>
#include <vector>

#include "tools/manifest/ContentManifest.h"

// Checks the model manifest against what this generator builds, both ways:
// every modelgen file named has a model (and every model its descriptor),
// every model built is named, and every part, attachment point and clip the
// manifest asks of a model is in it. The messages name the line or file.
bool checkModelManifest(const ContentManifest& manifest, std::vector<std::string>& problems);
