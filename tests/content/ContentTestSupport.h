#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/contentcommon/ManifestLines.h"

// The manifests of the source tree and the resources the build generated.
inline std::string manifestPath(const std::string& name) { return std::string(CV_MANIFEST_DIR) + "/" + name; }
inline std::string builtResources() { return std::string(CV_RESOURCE_DIR) + "/"; }

inline std::vector<ManifestLine> manifest(const std::string& name)
{
    std::vector<ManifestLine> lines;
    std::string error;
    EXPECT_TRUE(readManifestLines(manifestPath(name), lines, error)) << error;
    return lines;
}
