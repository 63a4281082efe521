#pragma once

#include <string>
#include <vector>

// Contact-sheet pages of the models: each model loaded from the resource
// directory through the engine's model reader and drawn headless by a small
// software rasteriser, from the front-left and from the back-right, with its
// file name under it. Pages are "models_<n>.png" in the output directory; the
// paths written are added to pages.
bool writeModelContactSheets(const std::vector<std::string>& models, const std::string& resourceDirectory,
                             const std::string& outputDirectory, std::vector<std::string>& pages,
                             std::string& error);
