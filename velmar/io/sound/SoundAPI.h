#pragma once

#include <atomic>
#include <list>
#include <map>
#include <string>

class Event;
class ISoundEngine;
class ISoundLoader;
class Sound;

// Every sound of the game is played by file name through these functions,
// over the process-wide engine and loader. Until a back end is installed the
// silent defaults stand in, so every call is safe at any time; failures give
// none, false or -1 and play nothing.

// The slots. Installing another engine (or loader) deletes the previous
// non-default one first; null or the default removes the back end.
void setSoundEngine(ISoundEngine* engine);
void setSoundLoader(ISoundLoader* loader);
ISoundEngine* getSoundEngine();
ISoundLoader* getSoundLoader();
ISoundEngine* getDefaultSoundEngine();
ISoundLoader* getDefaultSoundLoader();

// While set nothing plays, listener changes are not passed on and the
// per-frame work stops.
extern std::atomic<bool> soundsSuspended;
extern std::map<std::string, float> soundCooldowns; // key -> seconds left
extern std::list<std::string> soundUnloadList;     // unloaded at the next frame
extern std::list<Sound*> pausedSounds;             // paused by pauseAllSounds

bool loadSound(const std::string& name);
void unloadSound(const std::string& name);
// Files with a retained instance are spared unless clearRetention.
void unloadAllSounds(bool includeMusic, bool clearRetention);

// refDistance NonPositionalDistance keeps the sound at the listener; a
// negative distance takes the default from soundSettings.
Sound* playSoundWithDistances(const std::string& name, bool loop, float x, float y, float z, float refDistance,
                              float maxDistance);
Sound* playSound(const std::string& name);
Sound* playSoundLooping(const std::string& name, bool loop);
Sound* playSoundAt(const std::string& name, float x, float y, float z);
Sound* playSoundLoopingAt(const std::string& name, bool loop, float x, float y, float z);
Sound* playSoundWithCooldown(const std::string& name, const std::string& key, float seconds);
Sound* playSoundAtWithCooldown(const std::string& name, const std::string& key, float seconds, float x, float y,
                               float z);
// These return the id of the pending play, or -1 when it played at once.
int playSoundDelayed(const std::string& name, float delay);
int playSoundDelayedAt(const std::string& name, float delay, float x, float y, float z);
int scheduleSound(const std::string& name, bool loop, float delay, float x, float y, float z, float refDistance,
                  float maxDistance);
// The scheduled call behind the delayed plays.
void playDelayedSound(Event* event);
Sound* playMusic(const std::string& name, bool loop, float x, float y, float z, float refDistance, float volume);

void stopSound(const std::string& name);
bool fadeInSound(const std::string& name, float seconds);
bool fadeOutSound(const std::string& name, float seconds);
bool isSoundPlaying(const std::string& name);
void fadeOutAllSounds(bool effects, bool music, float seconds);
void pauseAllSounds();
void resumeAllSounds();
// Applies changed soundVolume and musicVolume to every instance.
void refreshSoundVolumes();
void setSoundListenerPosition(float x, float y, float z);
void setSoundListenerOrientation(float atX, float atY, float atZ, float upX, float upY, float upZ);
// A retained instance survives stopping and keeps its file off unloadAllSounds.
void retainSound(Sound* sound);
void releaseSound(Sound* sound);
void pauseDelayedSounds();
void resumeDelayedSounds();
void cancelDelayedSounds();

// Listener of global event 15: cooldowns count down and the unload list is served.
void updateSoundTimers(Event* event);
