#pragma once

#include <cstdint>
#include <map>
#include <string>

// Bit i of a modifier mask stands for entry i.
constexpr int kResourceNameModifierCount = 13;
extern const char* const ResourceNameModifiers[kResourceNameModifierCount];

// Bit i set when the name contains modifier i anywhere.
int32_t resourceModifierMask(const std::string& name);

// The name without modifiers, cut after its last ".pvr".
std::string resourceVariantKey(const std::string& name);

// Variant key -> modifier mask -> file name, over the resource index; built
// on first use after the resource root is set.
extern std::map<std::string, std::map<int32_t, std::string>> resourceVariantIndex;
void buildVariantIndex();
void invalidateVariantIndex();

// The best-scoring indexed variant of the name (the name itself when it has
// none); its mask, with "@4x" counting as "@2x" too, goes to outBits.
std::string findResourceVariant(const std::string& name, int32_t wantedBits, int32_t* outBits = nullptr);
bool hasResourceVariant(const std::string& name, int32_t bits);
