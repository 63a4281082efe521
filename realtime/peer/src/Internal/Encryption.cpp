/*
 * Provides a Diffie-Hellman key agreement over a fixed 768-bit prime, and AES-256-CBC encryption
 * with the key it yields. generateKeyPair draws a secret and computes the public value to send;
 * deriveSharedKey combines that secret with the other side's public value and hashes the result
 * into the key that cipher takes. Nothing is kept between calls: the caller holds secrets, keys
 * and buffers. OpenSSL objects sit in owning pointers, so early returns release them.
 */
#include "realtime/peer/src/Internal/Encryption.h"

#include <cstring>
#include <memory>
#include <vector>

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace Realtime::Pulse::Internal::Encryption
{
	namespace
	{
		// 2^768 - 2^704 - 1 + 2^64 * ([2^638 pi] + 149686)
		const unsigned char PRIME[PUBLIC_KEY_MAX_LENGTH] = {
			0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xC9, 0x0F, 0xDA, 0xA2, 0x21, 0x68, 0xC2, 0x34,
			0xC4, 0xC6, 0x62, 0x8B, 0x80, 0xDC, 0x1C, 0xD1, 0x29, 0x02, 0x4E, 0x08, 0x8A, 0x67, 0xCC, 0x74,
			0x02, 0x0B, 0xBE, 0xA6, 0x3B, 0x13, 0x9B, 0x22, 0x51, 0x4A, 0x08, 0x79, 0x8E, 0x34, 0x04, 0xDD,
			0xEF, 0x95, 0x19, 0xB3, 0xCD, 0x3A, 0x43, 0x1B, 0x30, 0x2B, 0x0A, 0x6D, 0xF2, 0x5F, 0x14, 0x37,
			0x4F, 0xE1, 0x35, 0x6D, 0x6D, 0x51, 0xC2, 0x45, 0xE4, 0x85, 0xB5, 0x76, 0x62, 0x5E, 0x7E, 0xC6,
			0xF4, 0x4C, 0x42, 0xE9, 0xA6, 0x3A, 0x36, 0x20, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
		};

		// Wipes the number before freeing it, as some of these hold secrets or shared values.
		struct BnDeleter { void operator()(BIGNUM* n) const { BN_clear_free(n); } };
		struct CtxDeleter { void operator()(BN_CTX* c) const { BN_CTX_free(c); } };
		struct CipherDeleter { void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); } };
		using Bn = std::unique_ptr<BIGNUM, BnDeleter>;
		using Ctx = std::unique_ptr<BN_CTX, CtxDeleter>;

		Bn primeNumber()
		{
			return Bn(BN_bin2bn(PRIME, PUBLIC_KEY_MAX_LENGTH, nullptr));
		}

		// Raises base to the secret, read as a big-endian number, modulo the prime. The result has
		// no leading zero bytes, so it can be shorter than the buffer and callers must go by
		// outLength.
		bool modExp(const BIGNUM* base, const unsigned char* secret, int secretLength, unsigned char* out, int& outLength, int outCapacity)
		{
			Ctx ctx(BN_CTX_new());
			Bn p = primeNumber();
			Bn exponent(BN_bin2bn(secret, secretLength, nullptr));
			Bn result(BN_new());
			if(!ctx || !p || !exponent || !result)
				return false;
			if(!BN_mod_exp(result.get(), base, exponent.get(), p.get(), ctx.get()))
				return false;
			// Rounds bits up to whole bytes: 9 bits need (9 + 7) / 8 = 2. Checked before writing,
			// because BN_bn2bin takes no buffer size.
			int length = (BN_num_bits(result.get()) + 7) / 8;
			if(length > outCapacity)
				return false;
			outLength = BN_bn2bin(result.get(), out);
			return outLength == length;
		}
	}

	// Points to static storage of PUBLIC_KEY_MAX_LENGTH bytes, most significant byte first; the
	// caller must not free it.
	const unsigned char* prime()
	{
		return PRIME;
	}

	bool computePublicKey(const unsigned char* secret, int secretLength,
	                      unsigned char (&publicKey)[PUBLIC_KEY_MAX_LENGTH], int& publicKeyLength)
	{
		if(!secret || secretLength <= 0 || secretLength > SECRET_MAX_LENGTH)
			return false;
		Bn g(BN_new());
		if(!g || !BN_set_word(g.get(), GENERATOR))
			return false;
		return modExp(g.get(), secret, secretLength, publicKey, publicKeyLength, PUBLIC_KEY_MAX_LENGTH);
	}

	// Both lengths are outputs. On failure the buffers may already be partly written, so use them
	// only after true.
	bool generateKeyPair(unsigned char (&secret)[SECRET_MAX_LENGTH], int& secretLength,
	                     unsigned char (&publicKey)[PUBLIC_KEY_MAX_LENGTH], int& publicKeyLength)
	{
		Bn s(BN_new());
		if(!s)
			return false;
		// A zero exponent would give the public value 1; draw again.
		do
		{
			if(!BN_rand(s.get(), SECRET_MAX_LENGTH * 8, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY))
				return false;
		}
		while(BN_is_zero(s.get()));
		// The draw may have zero high bits, and leading zero bytes are dropped, so the secret can
		// be shorter than SECRET_MAX_LENGTH.
		secretLength = BN_bn2bin(s.get(), secret);
		if(secretLength <= 0 || secretLength > SECRET_MAX_LENGTH)
			return false;
		return computePublicKey(secret, secretLength, publicKey, publicKeyLength);
	}

	// Both sides reach the same key because (g^a)^b equals (g^b)^a modulo the prime. A public
	// value out of range gets its own result, apart from other failures.
	DeriveResult deriveSharedKey(const unsigned char* secret, int secretLength,
	                             const unsigned char* otherPublicKey, int otherPublicKeyLength,
	                             unsigned char (&key)[SHARED_KEY_LENGTH])
	{
		if(!secret || secretLength <= 0 || secretLength > SECRET_MAX_LENGTH || !otherPublicKey || otherPublicKeyLength <= 0)
			return DeriveResult::FAILED;
		Bn other(BN_bin2bn(otherPublicKey, otherPublicKeyLength, nullptr));
		Bn p = primeNumber();
		Bn pMinusOne(BN_new());
		if(!other || !p || !pMinusOne || !BN_copy(pMinusOne.get(), p.get()) || !BN_sub_word(pMinusOne.get(), 1))
			return DeriveResult::FAILED;
		// 0, 1 and p-1 (and anything outside the group) would force a key an
		// eavesdropper can guess.
		if(BN_cmp(other.get(), BN_value_one()) <= 0 || BN_cmp(other.get(), pMinusOne.get()) >= 0)
			return DeriveResult::KEY_OUT_OF_RANGE;
		unsigned char shared[PUBLIC_KEY_MAX_LENGTH];
		int sharedLength = 0;
		bool ok = modExp(other.get(), secret, secretLength, shared, sharedLength, PUBLIC_KEY_MAX_LENGTH);
		// Hashes only the bytes in use, without leading zeros; the other side must hash the same
		// form or the keys differ.
		if(ok)
			ok = sha256(shared, static_cast<std::size_t>(sharedLength), key);
		// Runs whether or not the steps above succeeded, so the raw shared value doesn't stay on
		// the stack.
		OPENSSL_cleanse(shared, sizeof shared);
		return ok ? DeriveResult::OK : DeriveResult::FAILED;
	}

	// Padding adds at least one byte, so with 16-byte blocks 15 bytes become 16 and 16 become 32.
	// For decryption this is an upper bound, since the padding length isn't known yet.
	int outputLength(int mode, int inputLength)
	{
		if(inputLength < 0)
			return 0;
		if(mode == MODE_ENCRYPT)
			return (inputLength / BLOCK_SIZE + 1) * BLOCK_SIZE;
		return inputLength;
	}

	// The caller must provide outputLength(mode, inputLength) bytes of output. On failure
	// resultLength is 0 and output is untouched. Input and output may be the same buffer, because
	// the result is gathered in scratch first.
	bool cipher(int mode, const unsigned char* input, int inputLength,
	            const unsigned char (&key)[SHARED_KEY_LENGTH], unsigned char* output, int& resultLength)
	{
		resultLength = 0;
		if(inputLength < 0 || (inputLength > 0 && !input) || !output)
			return false;
		if(mode != MODE_ENCRYPT && mode != MODE_DECRYPT)
			return false;
		// Padded ciphertext is at least one block long and a whole number of blocks.
		if(mode == MODE_DECRYPT && (inputLength == 0 || inputLength % BLOCK_SIZE != 0))
			return false;
		const int capacity = outputLength(mode, inputLength);
		std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter> ctx(EVP_CIPHER_CTX_new());
		if(!ctx)
			return false;
		const unsigned char iv[BLOCK_SIZE] = {};
		if(EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key, iv, mode == MODE_ENCRYPT ? 1 : 0) != 1)
			return false;
		// EVP may write up to one block beyond the input while updating.
		std::vector<unsigned char> scratch(static_cast<std::size_t>(inputLength) + BLOCK_SIZE);
		int written = 0;
		int finalWritten = 0;
		// When decrypting, the final step checks and strips the padding, and fails if it is
		// malformed.
		bool ok = EVP_CipherUpdate(ctx.get(), scratch.data(), &written, input, inputLength) == 1
		          && EVP_CipherFinal_ex(ctx.get(), scratch.data() + written, &finalWritten) == 1;
		const int total = written + finalWritten;
		if(ok && total <= capacity)
		{
			// Clears the full capacity, so a 16-byte block that decrypts to 5 bytes is followed by
			// 11 zeros.
			std::memset(output, 0, static_cast<std::size_t>(capacity));
			std::memcpy(output, scratch.data(), static_cast<std::size_t>(total));
			resultLength = total;
		}
		else
			ok = false;
		// Scratch holds plaintext after decryption, so it is wiped on failure as well.
		OPENSSL_cleanse(scratch.data(), scratch.size());
		return ok;
	}

	bool sha256(const unsigned char* data, std::size_t length, unsigned char (&digest)[32])
	{
		unsigned int digestLength = 0;
		return EVP_Digest(data, length, digest, &digestLength, EVP_sha256(), nullptr) == 1 && digestLength == 32;
	}
}
