#pragma once

#include <map>
#include <string>

namespace cvserver
{
	struct SharedGame;

	// The form field that carries the signature.
	extern const char* const SIGNATURE_FIELD;

	// MD5 of key + source + key as 32 lowercase hex characters: the digest
	// the game's requests carry.
	std::string sharingDigest(const std::string& key, const std::string& source);

	// Bytes as lowercase hexadecimal text.
	std::string hexText(const unsigned char* bytes, size_t count);

	// True when fields (the form fields as sent, the signature among them)
	// carry the digest of the other fields' names and values in ascending
	// name order; fields with an empty name are not signed.
	bool signatureValid(const std::map<std::string, std::string>& fields, const std::string& key);

	// Texts as the service takes them: valid UTF-8 of at most maxCharacters
	// code points, without control characters, '"' or '\\': the game's reply
	// reader takes a text's characters as they stand, so an escaped one
	// would not read back as itself.
	bool validText(const std::string& text, size_t maxCharacters);

	// A decimal integer from min to max, nothing else.
	bool parseInteger(const std::string& text, long long min, long long max, long long& value);

	// The reply texts: {"success":0,"message":...} and the record of one game.
	std::string refusalJson(const std::string& message);
	std::string gameJson(const SharedGame& game, const std::string& imageBase, bool withDeviceId);
	std::string jsonText(const std::string& text);
}
