#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/manifest/ContentManifest.h"

// The manifests of the source tree and the resources the build generated.
inline std::string manifestPath(const std::string& name) { return std::string(CV_MANIFEST_DIR) + "/" + name; }
inline std::string builtResources() { return std::string(CV_RESOURCE_DIR) + "/"; }

// Keep the result while using what ofKind and about point into.
inline ContentManifest manifest(const std::string& name)
{
    ContentManifest m;
    std::vector<std::string> errors;
    EXPECT_TRUE(m.load(manifestPath(name), &errors)) << (errors.empty() ? "" : errors.front());
    return m;
}
