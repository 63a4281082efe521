#pragma once

// Column-major with column vectors: row r, column c is m[c * 4 + r];
// the translation is m[12..14].
struct Matrix4 {
    float m[16] = {};
};
