#!/usr/bin/env python3
"""Writes the small saved-game files of every older version (1-5) and an
empty version 6 file, from the layout of the saved-game format: the loader's
tests read them through cindervale-tool load. Run from anywhere; the files
land beside this script. The output is the same on every run.

Each file is a 16x16x16 flat-plains world (terrain type 6) from seed 7 with
gold 345, wood 67, minerals 8, level 2 and these records: a painted building
block (type 24) at 3, 2, 3 with 5 hit points, a second one at 4, 2, 3 with
armour (150) on its +x face (where the version has add-ons), and, in versions
4 and 5, an empty-cell record that digs out the ground at 8, 1, 8.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
SIZE = 16
TYPE, SEED = 6, 7
GOLD, WOOD, MINERALS, LEVEL = 345, 67, 8, 2
BLOCKS = [  # type, x, y, z, paint, hp, +x add-on
    (24, 3, 2, 3, (200, 40, 10), 5, 0),
    (24, 4, 2, 3, (10, 90, 250), 7, 150),
]
EMPTY_CELLS = [(8, 1, 8)]


def put32(buf, at, value):
    buf[at:at + 4] = struct.pack('<i', value)


def game_header(buf, shift):
    """The game header's fields at their version 6 offsets less `shift`."""
    put32(buf, 5 - shift, 1)  # difficulty
    put32(buf, 53 - shift, GOLD)
    put32(buf, 57 - shift, WOOD)
    put32(buf, 61 - shift, MINERALS)
    put32(buf, 105 - shift, 90)  # battle time
    put32(buf, 109 - shift, 3)  # kills
    put32(buf, 113 - shift, 2)  # blocks built
    put32(buf, 121 - shift, LEVEL)
    for i in range(4):
        put32(buf, 125 - shift + 4 * i, -1)


def world_header_start(buf, at, records):
    """The first 34 bytes of the world header, then seed, count and hit points."""
    put32(buf, at + 16, 0)  # floating blocks
    put32(buf, at + 20, SIZE)
    put32(buf, at + 24, SIZE)
    put32(buf, at + 28, SIZE)
    buf[at + 32] = 14  # hour
    buf[at + 33] = TYPE
    return at + 34


def modern(version):
    block_size = 32 if version == 4 else 40
    records = len(BLOCKS) + (len(EMPTY_CELLS) if version >= 4 else 0)
    if version == 6:
        records = 0
    buf = bytearray(521)
    buf[0] = version
    put32(buf, 1, 0)  # survival
    game_header(buf, 0)
    world_header_start(buf, 413, records)
    put32(buf, 449, SEED)
    put32(buf, 453, records)
    put32(buf, 457, 150)  # character hit points
    if version == 6:
        return buf
    for (type_id, x, y, z, paint, hp, addon) in BLOCKS:
        rec = bytearray(block_size)
        rec[0:6] = bytes([type_id, 1, 1, x, y, z])
        if version == 4:
            rec[1:3] = bytes([9, 9])  # ignored by the reader
        rec[6:9] = bytes(paint)
        if addon:
            rec[9] = 1 << 2  # +x
            rec[14] = addon
        rec[10:12] = struct.pack('<H', hp)
        rec[18] = 255
        put32(rec, 20, -1)
        buf += rec
    for (x, y, z) in EMPTY_CELLS:
        buf += bytes([0, x, y, z, 0, 0])
    return buf


class Bits:
    def __init__(self, size):
        self.data = bytearray(size)

    def put(self, first, count, value):
        for i in range(count):
            if (value >> i) & 1:
                n = first + i
                self.data[n // 8] |= 1 << (n % 8)


def packed(version):
    buf = bytearray(641)
    buf[0] = version
    buf[1] = 0  # survival, a signed byte
    game_header(buf, 3)
    world = Bits(108)
    world.data[16:20] = struct.pack('<i', 0)
    world.data[20:32] = struct.pack('<iii', SIZE, SIZE, SIZE)
    world.data[32] = 14
    world.data[33] = TYPE
    world.data[34:38] = struct.pack('<i', SEED)
    world.data[38:42] = struct.pack('<i', len(BLOCKS))
    world.data[42:46] = struct.pack('<i', 150)
    buf[513:621] = world.data
    for (type_id, x, y, z, paint, hp, addon) in BLOCKS:
        rec = Bits(32)
        rec.put(0, 8, type_id)
        rec.put(8, 8, x)
        rec.put(16, 8, y)
        rec.put(24, 8, z)
        rec.put(33, 8, paint[0])
        rec.put(41, 8, paint[1])
        rec.put(49, 8, paint[2])
        rec.put(57, 16, hp)
        rec.put(134, 8, 255)
        rec.put(142, 32, 0xFFFFFFFF)
        buf += rec.data
    return buf


def main():
    files = {'version1.dat': packed(1), 'version2.dat': packed(2), 'version3.dat': packed(3),
             'version4.dat': modern(4), 'version5.dat': modern(5), 'empty6.dat': modern(6)}
    for name, data in files.items():
        with open(os.path.join(HERE, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
