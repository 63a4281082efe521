#pragma once
// Saved-game files built by hand from the format's description, for every
// version the loader reads: version 6 and 5 (40-byte records), 4 (32-byte
// records without team, owner or class values) and the packed versions 1-3.

#include <cstdint>
#include <cstring>
#include <vector>

namespace savedgamefixture {

using Bytes = std::vector<uint8_t>;

inline void put32(Bytes& file, size_t offset, int32_t value)
{
    for (int i = 0; i < 4; ++i)
        file[offset + static_cast<size_t>(i)] = static_cast<uint8_t>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
}

inline void put16(Bytes& file, size_t offset, int32_t value)
{
    file[offset] = static_cast<uint8_t>(value & 0xFF);
    file[offset + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

// Bit n is bit (n mod 8) of byte (n div 8), lowest bit of a field first.
inline void putBits(Bytes& bytes, size_t first, size_t count, uint32_t value)
{
    for (size_t i = 0; i < count; ++i) {
        const size_t bit = first + i;
        const uint8_t mask = static_cast<uint8_t>(1u << (bit % 8));
        if ((value >> i) & 1u)
            bytes[bit / 8] |= mask;
        else
            bytes[bit / 8] &= static_cast<uint8_t>(~mask);
    }
}

struct WorldSpec {
    uint8_t version = 6;
    int32_t sizeX = 16;
    int32_t sizeY = 16;
    int32_t sizeZ = 16;
    uint8_t terrainType = 6; // flat plains
    int32_t seed = 77;
    uint8_t hour = 9;
    int32_t gold = 1500;
    int32_t wood = 250;
    int32_t minerals = 900;
    int32_t level = 4;
    int32_t difficulty = 1;
    int32_t spentGold = 300;
    int32_t characterHp = 55;
    bool barracks = false;
    uint8_t barracksLevel = 2;
    int32_t barracksHp = 700;
    uint8_t barracksCell[3] = {8, 0, 8};
};

// A 40-byte block record (version 5 and 6).
struct BlockSpec {
    uint8_t type = 24;
    uint8_t team = 0;
    uint8_t owner = 255;
    uint8_t x = 0, y = 0, z = 0;
    uint8_t paint[3] = {10, 20, 30};
    uint8_t flags = 0;
    int32_t hp = 100;
    uint8_t addOns[6] = {};
    uint8_t structureKind = 255;
    int32_t structureId = -1;
    int16_t values[8] = {};
};

inline Bytes blockRecord(const BlockSpec& b)
{
    Bytes r(40, 0);
    r[0] = b.type;
    r[1] = b.team;
    r[2] = b.owner;
    r[3] = b.x;
    r[4] = b.y;
    r[5] = b.z;
    std::memcpy(&r[6], b.paint, 3);
    r[9] = b.flags;
    put16(r, 10, b.hp);
    std::memcpy(&r[12], b.addOns, 6);
    r[18] = b.structureKind;
    put32(r, 20, b.structureId);
    for (size_t i = 0; i < 8; ++i)
        put16(r, 24 + 2 * i, b.values[i]);
    return r;
}

inline Bytes emptyCellRecord(uint8_t x, uint8_t y, uint8_t z)
{
    return Bytes{0, x, y, z, 0, 0};
}

// The 32-byte packed record of versions 1-3.
inline Bytes packedRecord(const BlockSpec& b)
{
    Bytes r(32, 0);
    putBits(r, 0, 8, b.type);
    putBits(r, 8, 8, b.x);
    putBits(r, 16, 8, b.y);
    putBits(r, 24, 8, b.z);
    putBits(r, 32, 1, (b.flags & 0x40) ? 1 : 0);
    for (size_t i = 0; i < 3; ++i)
        putBits(r, 33 + 8 * i, 8, b.paint[i]);
    putBits(r, 57, 16, static_cast<uint32_t>(b.hp));
    putBits(r, 134, 8, b.structureKind);
    putBits(r, 142, 32, static_cast<uint32_t>(b.structureId));
    return r;
}

// The header of a version 4-6 file (521 bytes) with the record count.
inline Bytes header(const WorldSpec& w, int32_t records)
{
    Bytes f(521, 0);
    f[0] = w.version;
    put32(f, 1, 2); // Sandbox
    put32(f, 5, w.difficulty);
    put16(f, 37, 5); // equipment slot 0
    put32(f, 53, w.gold);
    put32(f, 57, w.wood);
    put32(f, 61, w.minerals);
    put32(f, 105, 321);
    put32(f, 109, 12);
    put32(f, 113, 34);
    put32(f, 117, 5);
    put32(f, 121, w.level);
    put32(f, 433, w.sizeX);
    put32(f, 437, w.sizeY);
    put32(f, 441, w.sizeZ);
    f[445] = w.hour;
    f[446] = w.terrainType;
    put32(f, 449, w.seed);
    put32(f, 453, records);
    put32(f, 457, w.characterHp);
    if (w.barracks) {
        f[477] = 1;
        f[478] = w.barracksLevel;
        put32(f, 481, w.barracksHp);
        std::memcpy(&f[485], w.barracksCell, 3);
    }
    put32(f, 489, w.spentGold);
    return f;
}

// The 641-byte head of a packed file (versions 1-3): the game mode as a
// signed byte at 1, the game header's fields 3 bytes earlier than in
// version 6, the packed world header at 513.
inline Bytes packedHeader(const WorldSpec& w, int32_t records, int8_t mode = 2)
{
    Bytes f(641, 0);
    f[0] = w.version;
    f[1] = static_cast<uint8_t>(mode);
    put32(f, 5 - 3, w.difficulty);
    put32(f, 53 - 3, w.gold);
    put32(f, 57 - 3, w.wood);
    put32(f, 61 - 3, w.minerals);
    put32(f, 121 - 3, w.level);
    Bytes world(108, 0);
    put32(world, 20, w.sizeX);
    put32(world, 24, w.sizeY);
    put32(world, 28, w.sizeZ);
    world[32] = w.hour;
    world[33] = w.terrainType;
    put32(world, 34, w.seed);
    put32(world, 38, records);
    put32(world, 42, w.characterHp);
    if (w.barracks) {
        putBits(world, 496, 1, 1);
        putBits(world, 497, 8, w.barracksLevel);
        putBits(world, 505, 32, static_cast<uint32_t>(w.barracksHp));
        for (size_t axis = 0; axis < 3; ++axis)
            putBits(world, 537 + 8 * axis, 8, w.barracksCell[axis]);
    }
    putBits(world, 593, 32, static_cast<uint32_t>(w.spentGold));
    std::memcpy(&f[513], world.data(), world.size());
    return f;
}

inline void append(Bytes& file, const Bytes& more)
{
    file.insert(file.end(), more.begin(), more.end());
}

} // namespace savedgamefixture
