/*
 * Splits manifest lines into a kind, a file and a remainder, and picks out the files of one
 * producer. Reading stops at the first malformed line; lines appended to the output before it stay
 * there.
 */
#include "tools/contentcommon/ManifestLines.h"

#include <fstream>

namespace {

// The carriage return is in the set, so lines ending in CR LF read the same.
std::string trimmed(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return std::string();
    size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The first blank-separated word of text, and what follows it, trimmed.
std::string takeWord(std::string& text)
{
    // Expects text without leading blanks, or the word would be empty. "part a.vqb2 right hand"
    // gives "part" and leaves "a.vqb2 right hand".
    size_t end = text.find_first_of(" \t");
    std::string word = text.substr(0, end);
    text = end == std::string::npos ? std::string() : trimmed(text.substr(end));
    return word;
}

}  // namespace

bool readManifestLines(const std::string& path, std::vector<ManifestLine>& out, std::string& error)
{
    std::ifstream in(path);
    if (!in) {
        error = path + ": cannot be read";
        return false;
    }
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
        ++number;
        // Cut before trimming, so a line with nothing but a comment ends up empty and is skipped.
        size_t hash = text.find('#');
        if (hash != std::string::npos)
            text.erase(hash);
        text = trimmed(text);
        if (text.empty())
            continue;
        ManifestLine line;
        line.line = number;
        line.kind = takeWord(text);
        line.file = takeWord(text);
        line.rest = text;
        if (line.file.empty() || line.rest.empty()) {
            error = path + ":" + std::to_string(number) + ": needs a kind, a file and a producer or name";
            return false;
        }
        out.push_back(line);
    }
    return true;
}

std::vector<std::string> manifestFilesOf(const std::vector<ManifestLine>& lines, const std::string& producer)
{
    std::vector<std::string> files;
    // The kind is compared too, because on other lines the rest is a name that could equal a
    // producer's.
    for (const ManifestLine& line : lines)
        if (line.kind == "file" && line.rest == producer)
            files.push_back(line.file);
    return files;
}
