/*
 * Compares the content manifest with the models the generator can build and gathers a message for
 * each mismatch it meets. File names are compared first, as two sets, so each direction is a plain
 * lookup. Then the part, attach and clip lines are looked up in the built model itself. Problems
 * are collected instead of ending the check, so one run can report many of them.
 */
#include "tools/modelgen/ModelManifest.h"

#include <algorithm>
#include <map>
#include <set>

#include "tools/modelgen/ContentModels.h"

namespace {

// Cuts a five-character ending, dot included, so a ten-character name keeps its first five
// characters. The name must have such an ending.
std::string descriptorOf(const std::string& model) { return model.substr(0, model.size() - 5) + ".xml"; }

bool asks(const ModelSource& source, const ManifestEntry& line)
{
    if (line.kind == "part")
        return std::any_of(source.meshes.begin(), source.meshes.end(),
                           [&](const ModelSourceMesh& m) { return m.name == line.name; });
    if (line.kind == "attach")
        return std::any_of(source.dummies.begin(), source.dummies.end(),
                           [&](const ModelSourceDummy& d) { return d.name == line.name; });
    // Reached for clip lines, because checkModelManifest filters out the other kinds before
    // calling.
    return source.animations.count(line.name) != 0;
}

}  // namespace

// The result depends on the whole list, so the caller passes in an empty one.
bool checkModelManifest(const ContentManifest& manifest, std::vector<std::string>& problems)
{
    std::set<std::string> named;
    for (const std::string& file : manifest.filesOf("modelgen"))
        named.insert(file);
    std::set<std::string> built;
    for (const std::string& model : contentModelFiles()) {
        built.insert(model);
        built.insert(descriptorOf(model));
    }
    for (const ManifestEntry* line : manifest.ofKind("file"))
        if (line->name == "modelgen" && !built.count(line->file))
            problems.push_back(line->source + ": " + line->file + ": named in the manifest, but no model of that name is built");
    for (const std::string& file : built)
        if (!named.count(file))
            problems.push_back(file + ": built, but no manifest line names it");

    // A model is built at the first line that asks about it and kept for later lines.
    std::map<std::string, ModelSource> sources;
    for (const ManifestEntry& line : manifest.entries()) {
        if (line.kind != "part" && line.kind != "attach" && line.kind != "clip")
            continue;
        if (!named.count(line.file))
            continue;  // not a model of ours; the manifest's own check finds a line without its file
        auto found = sources.find(line.file);
        if (found == sources.end()) {
            ModelSource source;
            std::string error;
            if (!buildContentModel(line.file, source, error)) {
                problems.push_back(line.source + ": " + error);
                continue;
            }
            found = sources.emplace(line.file, source).first;
        }
        if (!asks(found->second, line))
            problems.push_back(line.source + ": " + line.file + " has no " + line.kind + " \"" + line.name + "\"");
    }
    return problems.empty();
}
