/*
 * Checks the CRC, the key exchange, the payload cipher and the hash against known answers, and the
 * exchange and cipher also against themselves by agreement and round trip. Keys and ciphertext are
 * compared as hex text, so a failure shows readable bytes. The key exchange tests build on each
 * other: group constants first, then public values, then the shared key hashed from the result.
 */
#include "realtime/peer/src/Internal/Crc32.h"
#include "realtime/peer/src/Internal/Encryption.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace Enc = Realtime::Pulse::Internal::Encryption;
using Realtime::Pulse::Internal::calculateCrc32;

namespace
{
	std::vector<unsigned char> fromHex(const std::string& hex)
	{
		std::vector<unsigned char> out;
		// Takes two digits at a time, so "5b" becomes 0x5B. A single digit left at the end is
		// ignored.
		for(std::size_t i = 0; i + 1 < hex.size(); i += 2)
			out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
		return out;
	}

	std::string toHex(const unsigned char* data, std::size_t length)
	{
		static const char* digits = "0123456789abcdef";
		std::string out;
		for(std::size_t i = 0; i < length; ++i)
		{
			// High half first, so 0xE4 becomes "e4".
			out += digits[data[i] >> 4];
			out += digits[data[i] & 15];
		}
		return out;
	}
}

TEST(Crc32, IsTheComplementOfTheStandardCrc)
{
	struct Case { const char* text; uint32_t expected; };
	// The function leaves out the final inversion of the standard CRC. For empty input the
	// standard gives 0, and here all bits stay set.
	const Case cases[] = {
		{"abc", 0xCADBBE3Du},       // standard 0x352441C2
		{"123456789", 0x340BC6D9u}, // standard check value 0xCBF43926
		{"", 0xFFFFFFFFu},
	};
	for(const Case& c : cases)
		EXPECT_EQ(calculateCrc32(reinterpret_cast<const unsigned char*>(c.text), std::strlen(c.text)), c.expected) << c.text;
}

TEST(KeyExchangeGroup, PrimeIsTheFirstOakleyGroup)
{
	// 2^768 - 2^704 - 1 + 2^64 * ([2^638 pi] + 149686), worked out separately.
	const std::vector<unsigned char> expected = fromHex(
		"FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22"
		"514A08798E3404DDEF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6"
		"F44C42E9A63A3620FFFFFFFFFFFFFFFF");
	// 768 bits are 96 bytes. This must hold before memcmp reads that many.
	ASSERT_EQ(expected.size(), 96u);
	EXPECT_EQ(std::memcmp(Enc::prime(), expected.data(), 96), 0);
	EXPECT_EQ(Enc::GENERATOR, 22u);
}

TEST(KeyExchangeGroup, PublicValueIsMinimalBigEndian)
{
	unsigned char publicKey[Enc::PUBLIC_KEY_MAX_LENGTH];
	int length = 0;
	const unsigned char one[] = {0x01};
	ASSERT_TRUE(Enc::computePublicKey(one, 1, publicKey, length));
	EXPECT_EQ(toHex(publicKey, static_cast<std::size_t>(length)), "16"); // 22^1
	// 484 is 0x01E4 and needs two bytes, high byte first, while 22 above fits in one. Neither is
	// padded to the full 96.
	const unsigned char two[] = {0x02};
	ASSERT_TRUE(Enc::computePublicKey(two, 1, publicKey, length));
	EXPECT_EQ(toHex(publicKey, static_cast<std::size_t>(length)), "01e4"); // 22^2 = 484
}

TEST(KeyExchangeGroup, SharedKeyIsSha256OfTheMinimalSharedValue)
{
	unsigned char key[Enc::SHARED_KEY_LENGTH];
	const unsigned char secret[] = {0x02};
	// The server value is 22 and the secret 2, so the shared value is again 484. Both sides must
	// hash the same bytes, and a leading zero on one side would give it a different key.
	const unsigned char serverValue[] = {0x16};
	ASSERT_EQ(Enc::deriveSharedKey(secret, 1, serverValue, 1, key), Enc::DeriveResult::OK);
	EXPECT_EQ(toHex(key, 32), "02ade456c41ac7683aebd9ab7dc6bf6aa0e1fd7a8111f8e63e8ccbb892ac8545"); // SHA-256(01 e4)

	// With this exponent the power of 2 is far larger than the 768-bit prime, so the result
	// depends on the modular reduction too.
	const unsigned char secret2[] = {0x01, 0x02, 0x03, 0x04, 0x05};
	const unsigned char two[] = {0x02};
	ASSERT_EQ(Enc::deriveSharedKey(secret2, 5, two, 1, key), Enc::DeriveResult::OK);
	EXPECT_EQ(toHex(key, 32), "e301c05a0504126e7517a24ce0f89c4577269f3a1f8711bcde8d0b587bf79819"); // SHA-256(2^0x0102030405 mod p)
}

TEST(KeyExchangeGroup, BothSidesAgree)
{
	// The pairs are freshly generated, so there is no fixed answer to compare with. The test
	// checks length limits and that both sides reach the same key, as (g^a)^b equals (g^b)^a.
	unsigned char secretA[Enc::SECRET_MAX_LENGTH], secretB[Enc::SECRET_MAX_LENGTH];
	unsigned char publicA[Enc::PUBLIC_KEY_MAX_LENGTH], publicB[Enc::PUBLIC_KEY_MAX_LENGTH];
	int secretALength = 0, secretBLength = 0, publicALength = 0, publicBLength = 0;
	ASSERT_TRUE(Enc::generateKeyPair(secretA, secretALength, publicA, publicALength));
	ASSERT_TRUE(Enc::generateKeyPair(secretB, secretBLength, publicB, publicBLength));
	EXPECT_LE(secretALength, 20);
	EXPECT_LE(publicALength, 96);
	EXPECT_NE(publicA[0], 0) << "public value not in minimal form";
	unsigned char keyA[32], keyB[32];
	ASSERT_EQ(Enc::deriveSharedKey(secretA, secretALength, publicB, publicBLength, keyA), Enc::DeriveResult::OK);
	ASSERT_EQ(Enc::deriveSharedKey(secretB, secretBLength, publicA, publicALength, keyB), Enc::DeriveResult::OK);
	EXPECT_EQ(std::memcmp(keyA, keyB, 32), 0);
}

TEST(KeyExchangeGroup, RefusesServerValuesOutsideTheGroup)
{
	std::vector<unsigned char> p(Enc::prime(), Enc::prime() + 96);
	std::vector<unsigned char> pMinus1 = p, pMinus2 = p;
	// The last byte of the prime is 0xFF, so subtracting 1 or 2 needs no borrow.
	pMinus1[95] -= 1;
	pMinus2[95] -= 2;
	std::vector<unsigned char> tooLong(97, 0x00);
	tooLong[96] = 0x05; // value 5 with a leading zero byte is still 5
	struct Case { std::vector<unsigned char> value; Enc::DeriveResult expected; };
	// Accepted values run from 2 to p - 2. The others would make the shared value predictable: 0
	// and p give 0, 1 gives 1, and p - 1 gives 1 or p - 1. The number counts, not its length, so
	// 00 01 is refused as 1.
	const Case cases[] = {
		{{0x00}, Enc::DeriveResult::KEY_OUT_OF_RANGE},
		{{0x01}, Enc::DeriveResult::KEY_OUT_OF_RANGE},
		{{0x00, 0x01}, Enc::DeriveResult::KEY_OUT_OF_RANGE},
		{pMinus1, Enc::DeriveResult::KEY_OUT_OF_RANGE},
		{p, Enc::DeriveResult::KEY_OUT_OF_RANGE},
		{{0x02}, Enc::DeriveResult::OK},
		{pMinus2, Enc::DeriveResult::OK},
		{tooLong, Enc::DeriveResult::OK},
	};
	const unsigned char secret[] = {0x07, 0x08};
	unsigned char key[32];
	for(std::size_t i = 0; i < std::size(cases); ++i)
		EXPECT_EQ(Enc::deriveSharedKey(secret, 2, cases[i].value.data(), static_cast<int>(cases[i].value.size()), key), cases[i].expected) << "case " << i;
}

TEST(PayloadCipher, PaddedLengthsAndRoundTrip)
{
	unsigned char key[32];
	for(int i = 0; i < 32; ++i)
		key[i] = static_cast<unsigned char>(i * 7 + 1);
	struct Case { int plain; int cipher; };
	// Padding adds 1 to 16 bytes, so a full block gains another: 16 becomes 32, and 1000 becomes
	// (62 + 1) * 16 = 1008.
	for(Case c : {Case{0, 16}, Case{1, 16}, Case{15, 16}, Case{16, 32}, Case{17, 32}, Case{1000, 1008}})
	{
		std::vector<unsigned char> plain(static_cast<std::size_t>(c.plain));
		for(int i = 0; i < c.plain; ++i)
			plain[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i);
		ASSERT_EQ(Enc::outputLength(Enc::MODE_ENCRYPT, c.plain), c.cipher);
		std::vector<unsigned char> encrypted(static_cast<std::size_t>(c.cipher));
		int encryptedLength = 0;
		ASSERT_TRUE(Enc::cipher(Enc::MODE_ENCRYPT, plain.data(), c.plain, key, encrypted.data(), encryptedLength));
		EXPECT_EQ(encryptedLength, c.cipher);
		// Before decryption the padding length is unknown, so this is only an upper bound for the
		// buffer. The true length comes back from cipher.
		ASSERT_EQ(Enc::outputLength(Enc::MODE_DECRYPT, c.cipher), c.cipher);
		// Filled with 0xAA, so zeros found in the tail below must have been written by cipher.
		std::vector<unsigned char> decrypted(static_cast<std::size_t>(c.cipher), 0xAA);
		int decryptedLength = 0;
		ASSERT_TRUE(Enc::cipher(Enc::MODE_DECRYPT, encrypted.data(), encryptedLength, key, decrypted.data(), decryptedLength));
		ASSERT_EQ(decryptedLength, c.plain);
		EXPECT_TRUE(std::equal(plain.begin(), plain.end(), decrypted.begin()));
		for(int i = c.plain; i < c.cipher; ++i)
			EXPECT_EQ(decrypted[static_cast<std::size_t>(i)], 0) << "tail not zero-filled";
	}
}

TEST(PayloadCipher, IsStandardAes256CbcWithZeroIv)
{
	// With a zero IV the first CBC block is the plain AES block (FIPS-197 / SP 800-38A F.1.5).
	const std::vector<unsigned char> keyBytes = fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
	unsigned char key[32];
	std::memcpy(key, keyBytes.data(), 32);
	const std::vector<unsigned char> plain = fromHex("6bc1bee22e409f96e93d7e117393172a");
	// The 16 bytes of input fill a block and so gain a whole block of padding. Only the first
	// block is compared with the published value.
	unsigned char out[32];
	int length = 0;
	ASSERT_TRUE(Enc::cipher(Enc::MODE_ENCRYPT, plain.data(), 16, key, out, length));
	ASSERT_EQ(length, 32);
	EXPECT_EQ(toHex(out, 16), "f3eed1bdb5d2a03c064b5a7e3db181f8");
}

TEST(PayloadCipher, RefusesBadCiphertext)
{
	unsigned char key[32] = {};
	unsigned char buffer[48] = {};
	int length = 0;
	// CBC ciphertext is a whole number of 16-byte blocks and, being padded, has at least one.
	// Lengths 0 and 15 break that.
	EXPECT_FALSE(Enc::cipher(Enc::MODE_DECRYPT, buffer, 0, key, buffer, length));
	EXPECT_FALSE(Enc::cipher(Enc::MODE_DECRYPT, buffer, 15, key, buffer, length));
	// A block that decrypts to something whose last byte is not valid PKCS#7.
	unsigned char encrypted[32];
	// The other 13 bytes are zero, so the block ends in 0, while a padding byte must be 1 to 16.
	// The real padding sits in the second block, which the call below leaves out.
	const unsigned char plain[16] = {1, 2, 3};
	ASSERT_TRUE(Enc::cipher(Enc::MODE_ENCRYPT, plain, 16, key, encrypted, length));
	unsigned char out[32];
	EXPECT_FALSE(Enc::cipher(Enc::MODE_DECRYPT, encrypted, 16, key, out, length)) << "first block alone has no padding";
}

TEST(PayloadCipher, Sha256KnownAnswer)
{
	unsigned char digest[32];
	// Tests the hash by itself, which helps tell a hashing error from a wrong shared value in the
	// key tests above.
	ASSERT_TRUE(Enc::sha256(reinterpret_cast<const unsigned char*>("abc"), 3, digest));
	EXPECT_EQ(toHex(digest, 32), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}
