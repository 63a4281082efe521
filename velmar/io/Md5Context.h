/*
 * Keeps a 64-byte block, a bit count and four state words between calls, so input can arrive in
 * pieces before finalize ends the digest.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Streaming MD5 digest (RFC 1321).
class Md5Context {
public:
    Md5Context();

    void update(const void* bytes, size_t count);
    void finalize();
    // Empty until finalised.
    std::string hexDigest() const;

    bool finalized = false;
    unsigned char buffer[64] = {};
    uint64_t bitCount = 0;
    uint32_t state[4] = {};
    unsigned char digest[16] = {};

private:
    void transform(const unsigned char block[64]);
};
