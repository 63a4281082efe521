#pragma once

#include <string>

struct PlayerProfile;

// The current player's profile on disk: its settings, progress and the
// input bindings live in the data store under the player's section
// ("Velmar.Player.<name>"), written by saveCurrentPlayer once this store is
// installed and read back by loadCurrentPlayer.

// Makes saveCurrentPlayer write the profile into the data store.
void installProfileStore();
// Selects the named player and reads its stored profile and bindings; a
// player with nothing stored keeps the new-player defaults. Values that
// can't be read keep their defaults (the stored text is left as it is).
void loadCurrentPlayer(const std::string& name);
// The name of the player last selected on this device (empty for none).
std::string getLastPlayerName();

void writeProfile(const PlayerProfile& profile);
// Fills the profile from the store; false when nothing is stored for it.
bool readProfile(PlayerProfile& profile);
