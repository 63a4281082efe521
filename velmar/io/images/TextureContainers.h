#pragma once

#include <cstdint>
#include <string>

// Which container a texture name is loaded from. The preference order is
// fixed once per run, at the first texture load, from the containers that
// occur in the resource index and the ones the GPU takes.

// TextureContainer values: -1 PNG (and any file that is none of these).
constexpr int32_t kContainerPng = -1;
constexpr int32_t kContainerDds = 0;   // DXT1/3/5
constexpr int32_t kContainerAtc = 1;   // ATC in KTX
constexpr int32_t kContainerAstc = 2;
constexpr int32_t kContainerPvr = 3;   // PVRTC or uncompressed
constexpr int32_t kContainerEtc = 4;   // ETC1 in KTX, alpha in a companion
constexpr int kContainerCount = 5;

// Set by computeContainerOrder: some resource name ends with the suffix.
extern bool textureContainerPresent[kContainerCount];
// Present containers, best first; -1 from the end of the list on.
extern int32_t textureContainerOrder[kContainerCount];
// Try a name's ".png" file first. Off; the game sets it off explicitly.
extern bool preferPngTextures;

// The suffix added to a resource name (".pvr" is never added: the name is used).
const char* containerSuffix(int32_t container);
// The suffix that marks the container at the end of an absolute path.
const char* containerPathSuffix(int32_t container);
// Whether the GPU takes the container's compressed format.
bool containerSupported(int32_t container);

// The first call fixes the presence flags and the order; later calls do nothing.
void computeContainerOrder();
// The ranking of computeContainerOrder for given presence and support flags.
void rankContainers(const bool present[kContainerCount], const bool supported[kContainerCount],
                    int32_t order[kContainerCount]);
// Forgets the order and the presence marks, so that the next load computes
// them again (a new resource root, or a test that changes the GPU flags).
void resetContainerOrder();

// GL cube-map target of face 0-5 ("@ctu", "@ctd", "@ctl", "@ctr", "@ctf", "@ctb").
uint32_t cubeFaceTarget(int face);
