/*
 * Finds or stars out listed stems in a text, matching them as substrings of a lower-cased copy.
 * Both lookups first make sure the shared set is filled, which happens once per process, and then
 * only read it.
 */
#include "velmar/engine/text/TextFilter.h"

#include "velmar/engine/text/StringHelpers.h"

#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace {

// Entries must be lower-case, since only the text is lowered before the search, and not empty,
// since an empty entry would match every text.
const char* const bannedWordList[] = {
    "anus", "arse", "assfac", "asshol", "asswip", "azzhol", "bastard", "basterd", "bitch", "bollock",
    "boob", "clit", "cock", "crap", "cum", "cunt", "damn", "dick", "dildo", "ejaculat",
    "fart", "fcuk", "feces", "felcher", "fuck", "fuk", "fuxor", "jism", "kunt", "masterbat",
    "nutsack", "pecker", "penis", "penus", "phuc", "phuck", "phuk", "piss", "poop", "pusse",
    "pussy", "queef", "rectum", "schlong", "schmuck", "scrotum", "shit", "shiz", "skank", "slut",
    "sphencter", "suck", "sux", "testical", "testicle", "twat", "vagina", "vulva", "wank", "whore",
    // slurs and their stems
    "dyke", "fag", "gook", "kike", "nigg", "retard", "spaz", "tranny", "wetback",
};

// Byte-wise ordered, so masking always walks the entries in the same order.
std::set<std::string>& bannedWords()
{
    static std::set<std::string> words;
    return words;
}

// Its constructor is constexpr and the set is a function-local static, so the filter also works
// during static initialisation.
std::once_flag bannedWordsBuilt;

} // namespace

void buildBannedWords()
{
    // Concurrent first callers wait here until the set is full, so the reads afterwards need no
    // lock.
    std::call_once(bannedWordsBuilt, [] {
        std::set<std::string>& words = bannedWords();
        if (!words.empty())
            return;
        for (const char* word : bannedWordList)
            words.insert(word);
    });
}

bool containsBannedWord(const std::string& text)
{
    buildBannedWords();
    const std::string lower = toLowerCase(text);
    for (const std::string& word : bannedWords()) {
        if (lower.find(word) != std::string::npos)
            return true;
    }
    return false;
}

std::string maskBannedWords(const std::string& text)
{
    buildBannedWords();
    // Find everything in the untouched lower-case copy first; starring keeps
    // the length, so the recorded ranges stay valid in the caller's text.
    const std::string lower = toLowerCase(text);
    std::vector<std::pair<size_t, size_t>> ranges;
    for (const std::string& word : bannedWords()) {
        // Advancing by one byte also finds overlapping occurrences.
        for (size_t at = lower.find(word); at != std::string::npos; at = lower.find(word, at + 1))
            ranges.emplace_back(at, word.size());
    }
    std::string out = text;
    // Ranges may overlap; equal-length replacement makes that harmless, and "DAMN it" gives "****
    // it".
    for (const auto& [at, length] : ranges)
        out.replace(at, length, length, '*');
    return out;
}

std::string makeStars(int n)
{
    // Without the test, a negative n would convert to an enormous length.
    return n > 0 ? std::string(static_cast<size_t>(n), '*') : std::string();
}
