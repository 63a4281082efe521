#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The game's sounds, synthesised from their file names: the name's words
// choose a recipe (shot, explosion, clang, impact, voice, loop, music ...)
// and a trailing variant number shifts its pitch and noise, so "impact_rock2"
// sounds like "impact_rock1" but not the same. Everything is computed from
// the name alone, so the same name always gives the same samples.

const int32_t soundSampleRate = 22050;

struct SynthesisedSound {
    std::vector<int16_t> samples;  // mono
    std::string recipe;            // the recipe's name, for listings
};

// False, with a message, for a name no recipe covers.
bool synthesiseSound(const std::string& fileName, SynthesisedSound& out, std::string& error);
