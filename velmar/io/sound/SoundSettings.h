#pragma once

// A play with this reference distance is kept at the listener and follows it.
constexpr float NonPositionalDistance = 100000.0f;

// Process-wide sound settings, written by the player profile and the options
// screens (then refreshSoundVolumes), read by the sound API and the back end.
struct SoundSettings {
    bool soundEnabled = true;     // effects may load and play
    bool musicEnabled = true;     // music may play
    bool keepSoundsLoaded = true; // a file loaded by a play stays after its last instance
    float soundVolume = 1.0f;     // factor on every effect's volume
    float musicVolume = 1.0f;     // factor on every music instance's volume
    float maxDistance = 1000.0f;  // default maximum distance of positional plays
    float refDistance = 100.0f;   // default reference distance of positional plays
};

extern SoundSettings soundSettings;
