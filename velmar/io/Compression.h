#pragma once

#include <climits>
#include <map>
#include <string>

// Whole-buffer codecs. Every routine that produces bytes returns a buffer
// allocated with new[] and its length in outCount; the caller delete[]s it.
// Failure is a null buffer with outCount 0. A successful empty result is a
// non-null buffer with outCount 0, so empty output and failure stay apart.

// One zlib stream (zlib header, default level) of the bytes.
unsigned char* deflateBuffer(const void* bytes, int count, int& outCount);

// The bytes of one zlib stream. A damaged or truncated stream, or one that
// would inflate to more than maxOutput bytes, is a failure.
unsigned char* inflateBuffer(const void* bytes, int count, int& outCount, int maxOutput = INT_MAX);

// Standard alphabet, '=' fill, no line breaks, no terminating zero:
// exactly 4 * ceil(count / 3) characters.
char* base64Encode(const void* bytes, int count, int& outCount);
std::string base64EncodeText(const void* bytes, int count);

// A length that is not a multiple of 4, a byte outside the alphabet or a
// misplaced '=' is a failure.
unsigned char* base64Decode(const char* text, int length, int& outCount);
unsigned char* base64DecodeText(const std::string& text, int& outCount);

// Saved property text: Base64 of the deflated record
// [int32 LE count][key\0value\0]... in byte-wise key order.
std::string encodeStringMap(const std::map<std::string, std::string>& values);
std::map<std::string, std::string> decodeStringMap(const std::string& text);

// Largest record decodeStringMap inflates; larger ones are refused.
constexpr int kMaxStringMapBytes = 64 * 1024 * 1024;

// 32 lower-case hex digits of the MD5 digest of the bytes.
std::string md5Hex(const std::string& bytes);
