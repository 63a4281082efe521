#pragma once

#include <cstdint>
#include <string>

class BuildableObject;

// The catalogue as tab-separated text: a header line, then one line per entry.
class CatalogueListing {
public:
    static std::string header();
    static std::string row(BuildableObject& object);
    // Every existing entry of the player's table, in id order, after the header.
    static std::string table(int32_t player);
    // The shortest text that reads back as the same float: 0.5, 400, 0.033333335.
    static std::string number(float value);
};
