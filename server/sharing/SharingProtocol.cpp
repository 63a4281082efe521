/*
 * Checks what clients of the sharing service send and builds the JSON it answers with. Form fields
 * are verified by a keyed digest over their sorted names and values, and texts and numbers have
 * their own strict checks. Replies are put together as strings, with each text passing through
 * jsonText for quoting. The functions share no changing state, so they can be called in any order.
 */
#include "server/sharing/SharingProtocol.h"

#include "server/sharing/SharingStore.h"

#include <openssl/evp.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace cvserver
{
	const char* const SIGNATURE_FIELD = "quenmarshKey";

	// Hashes key, source and key again as one run of bytes with MD5 and returns 32 lowercase hex
	// digits.
	std::string sharingDigest(const std::string& key, const std::string& source)
	{
		unsigned char digest[EVP_MAX_MD_SIZE];
		unsigned int length = 0;
		EVP_MD_CTX* context = EVP_MD_CTX_new();
		EVP_DigestInit_ex(context, EVP_md5(), nullptr);
		EVP_DigestUpdate(context, key.data(), key.size());
		EVP_DigestUpdate(context, source.data(), source.size());
		EVP_DigestUpdate(context, key.data(), key.size());
		EVP_DigestFinal_ex(context, digest, &length);
		EVP_MD_CTX_free(context);
		return hexText(digest, length);
	}

	std::string hexText(const unsigned char* bytes, size_t count)
	{
		static const char hex[] = "0123456789abcdef";
		std::string text;
		for(size_t i = 0; i < count; ++i)
		{
			text += hex[bytes[i] >> 4];
			text += hex[bytes[i] & 15];
		}
		return text;
	}

	// The map yields the fields sorted by name, so the order they arrived in does not matter: b=2
	// and a=1 are signed as "a1b2". The signature itself and a field without a name are left out.
	// The given digest must be in lowercase hex to match.
	bool signatureValid(const std::map<std::string, std::string>& fields, const std::string& key)
	{
		const auto given = fields.find(SIGNATURE_FIELD);
		if(given == fields.end())
			return false;
		std::string source;
		for(const auto& [name, value] : fields)
			if(!name.empty() && name != SIGNATURE_FIELD)
				source += name + value;
		const std::string expected = sharingDigest(key, source);
		if(given->second.size() != expected.size())
			return false;
		// the whole length is compared, whatever differs first
		unsigned char difference = 0;
		for(size_t i = 0; i < expected.size(); ++i)
			difference |= static_cast<unsigned char>(expected[i] ^ given->second[i]);
		return difference == 0;
	}

	// Accepts well-formed UTF-8 without control characters, quotes or backslashes, and counts code
	// points, not bytes. The bytes C3 A9 decode to 0xE9 and count as one. An empty text is valid.
	bool validText(const std::string& text, size_t maxCharacters)
	{
		size_t characters = 0;
		for(size_t i = 0; i < text.size();)
		{
			const auto c = static_cast<unsigned char>(text[i]);
			uint32_t code = 0;
			size_t length = 0;
			if(c < 0x80)
			{
				code = c;
				length = 1;
			}
			else if((c & 0xE0) == 0xC0)
			{
				code = c & 0x1F;
				length = 2;
			}
			else if((c & 0xF0) == 0xE0)
			{
				code = c & 0x0F;
				length = 3;
			}
			else if((c & 0xF8) == 0xF0)
			{
				code = c & 0x07;
				length = 4;
			}
			else
				return false;
			if(i + length > text.size())
				return false;
			for(size_t k = 1; k < length; ++k)
			{
				const auto next = static_cast<unsigned char>(text[i + k]);
				if((next & 0xC0) != 0x80)
					return false;
				code = (code << 6) | (next & 0x3F);
			}
			// overlong forms, surrogates and beyond the last code point
			static const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
			if(code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
				return false;
			if(code < 0x20 || (code >= 0x7F && code < 0xA0))
				return false;
			if(code == '"' || code == '\\')
				return false;
			i += length;
			if(++characters > maxCharacters)
				return false;
		}
		return true;
	}

	// Leaves 'value' untouched on failure. Twenty characters are enough for the lowest 64-bit
	// number with its sign.
	bool parseInteger(const std::string& text, long long min, long long max, long long& value)
	{
		if(text.empty() || text.size() > 20)
			return false;
		// strtoll would also take leading blanks and a plus sign, so the characters are checked
		// first.
		for(size_t i = 0; i < text.size(); ++i)
			if(!(std::isdigit(static_cast<unsigned char>(text[i])) || (i == 0 && text[i] == '-' && text.size() > 1)))
				return false;
		// strtoll sets errno on overflow but does not clear it on success, so an old error would
		// otherwise refuse a good number.
		errno = 0;
		char* end = nullptr;
		const long long v = std::strtoll(text.c_str(), &end, 10);
		if(errno || *end || v < min || v > max)
			return false;
		value = v;
		return true;
	}

	std::string jsonText(const std::string& text)
	{
		std::string out = "\"";
		for(char ch : text)
		{
			const auto c = static_cast<unsigned char>(ch);
			if(c == '"' || c == '\\')
			{
				out += '\\';
				out += ch;
			}
			else if(c < 0x20)
			{
				char escaped[8];
				std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
				out += escaped;
			}
			else
				out += ch;
		}
		return out + "\"";
	}

	std::string refusalJson(const std::string& message)
	{
		return "{\"success\":0,\"message\":" + jsonText(message) + "}";
	}

	// imageBase is put directly before the image key, so it must bring its own trailing separator.
	// The deviceId field is present in either case and is empty unless withDeviceId is set.
	std::string gameJson(const SharedGame& game, const std::string& imageBase, bool withDeviceId)
	{
		auto number = [](int64_t v) { return std::to_string(v); };
		return "{\"key\":" + number(game.id) + ",\"version\":" + number(game.version) + ",\"mode\":" + number(game.mode) + ",\"date\":"
		       + number(game.date) + ",\"name\":" + jsonText(game.name) + ",\"description\":" + jsonText(game.description)
		       + ",\"author\":" + jsonText(game.author) + ",\"level\":" + number(game.level) + ",\"terrainMapType\":"
		       + number(game.terrainMapType) + ",\"blockCount\":" + number(game.blockCount) + ",\"upRatings\":" + number(game.upRatings)
		       + ",\"ratings\":" + number(game.ratings) + ",\"downloads\":" + number(game.downloads) + ",\"dataKey\":"
		       + jsonText(game.dataKey) + ",\"imageKey\":" + jsonText(game.imageKey) + ",\"imageURL\":"
		       + jsonText(imageBase + game.imageKey + ".png") + ",\"deviceId\":" + jsonText(withDeviceId ? game.deviceId : std::string()) + "}";
	}
}
