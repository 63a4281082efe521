#pragma once

#include <cstddef>

// Diffie-Hellman key agreement and the AES-256-CBC payload cipher of the
// realtime peer. Keys and secrets never leave these functions except through
// the caller's buffers; nothing here logs.
namespace Realtime::Pulse::Internal::Encryption
{
	constexpr int SECRET_MAX_LENGTH = 20;   // 160-bit private exponent
	constexpr int PUBLIC_KEY_MAX_LENGTH = 96; // 768-bit group
	constexpr int SHARED_KEY_LENGTH = 32;   // AES-256
	constexpr unsigned GENERATOR = 22;
	constexpr int BLOCK_SIZE = 16;

	constexpr int MODE_ENCRYPT = 0;
	constexpr int MODE_DECRYPT = 1;

	// The group's 96-byte big-endian prime.
	const unsigned char* prime();

	// Draws a fresh 160-bit secret from the system's secure random source and
	// computes g^secret mod p. Both come back in minimal big-endian form.
	bool generateKeyPair(unsigned char (&secret)[SECRET_MAX_LENGTH], int& secretLength,
	                     unsigned char (&publicKey)[PUBLIC_KEY_MAX_LENGTH], int& publicKeyLength);

	// g^x mod p for a given secret, used by the loopback server and tests.
	bool computePublicKey(const unsigned char* secret, int secretLength,
	                      unsigned char (&publicKey)[PUBLIC_KEY_MAX_LENGTH], int& publicKeyLength);

	enum class DeriveResult
	{
		OK,
		KEY_OUT_OF_RANGE, // the other side's value is not in 1 < k < p-1
		FAILED,
	};

	// key = SHA-256 of (otherPublicKey^secret mod p) in minimal big-endian form.
	DeriveResult deriveSharedKey(const unsigned char* secret, int secretLength,
	                             const unsigned char* otherPublicKey, int otherPublicKeyLength,
	                             unsigned char (&key)[SHARED_KEY_LENGTH]);

	// Bytes the cipher writes for an input of this length: the PKCS#7-padded
	// length when encrypting, the ciphertext length when decrypting.
	int outputLength(int mode, int inputLength);

	// AES-256-CBC with PKCS#7 padding and an all-zero IV. 'output' must hold
	// outputLength(mode, inputLength) bytes; it is zero-filled past the result.
	// resultLength is the ciphertext length, or the plaintext length when
	// decrypting. False on bad input (decrypting a length that is not a
	// positive multiple of 16, or wrong padding).
	bool cipher(int mode, const unsigned char* input, int inputLength,
	            const unsigned char (&key)[SHARED_KEY_LENGTH], unsigned char* output, int& resultLength);

	// SHA-256 of a byte string.
	bool sha256(const unsigned char* data, std::size_t length, unsigned char (&digest)[32]);
}
