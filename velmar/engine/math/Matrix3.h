#pragma once

// Column-major: row r, column c is m[c * 3 + r].
struct Matrix3 {
    float m[9] = {};
};
