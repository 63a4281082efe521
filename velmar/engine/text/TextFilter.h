#pragma once

// The banned-word filter that vets names and free text entered by players.
// Entries are lower-case stems matched as substrings, so longer and disguised
// forms are caught too (and so are some harmless words that contain them).

#include <string>

// Fills the process-wide set once; later calls do nothing.
void buildBannedWords();
// Whether any entry occurs in the text, ignoring case.
bool containsBannedWord(const std::string& text);
// A copy of the text with every occurrence of every entry replaced by as many
// '*' as it has bytes; the length and the case of other letters are kept.
std::string maskBannedWords(const std::string& text);
// n '*' characters; empty for n <= 0.
std::string makeStars(int n);
