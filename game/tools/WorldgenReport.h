#pragma once

#include <cstdint>
#include <string>

class Terrain;

// A generated world as plain text, one "key value" pair a line, stable
// between runs and builds.
class WorldgenReport {
public:
    struct Request {
        int32_t type = 0;
        int32_t seed = 0;
        int32_t sizeX = 80;
        int32_t sizeY = 30;
        int32_t sizeZ = 80;
    };

    // Generates the world headless, as a new game does (object ids from a
    // reset counter), and describes it.
    static std::string generate(const Request& request);
    // The same world, kept for drawing; give it back with `dispose`.
    static Terrain* build(const Request& request);
    static std::string describe(const Terrain& terrain, const Request& request);
    static void dispose(Terrain* terrain);
    // 64-bit FNV-1a over the type bytes, x outermost, then z, then y.
    static uint64_t digest(const uint8_t* types, int32_t sizeX, int32_t sizeY, int32_t sizeZ);
};
