// Runs the UDP command fuzz target without a fuzzing engine: over the seeds,
// then over deterministic mutations of them. Files given on the command line
// are run as they are (to replay a finding).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/FuzzRandom.h"

// Defined by the fuzz target. The C linkage and the signature must match there, or the program
// does not link.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace
{
	typedef std::vector<std::uint8_t> Bytes;

	// Writes the most significant byte first: 100 becomes 00 00 00 64.
	void put32(Bytes& out, std::uint32_t v)
	{
		for(int s = 24; s >= 0; s -= 8)
			out.push_back(static_cast<std::uint8_t>(v >> s));
	}

	// The fields special to a command type go into extra, between the common 12-byte header and
	// the payload. The length is computed over all three, so seeds start out consistent and only
	// mutations make it lie.
	Bytes command(std::uint8_t type, std::uint8_t channel, std::uint8_t flags, std::uint32_t sequence, const Bytes& extra, const Bytes& payload)
	{
		Bytes out{type, channel, flags, 4};
		put32(out, static_cast<std::uint32_t>(12 + extra.size() + payload.size()));
		put32(out, sequence);
		out.insert(out.end(), extra.begin(), extra.end());
		out.insert(out.end(), payload.begin(), payload.end());
		return out;
	}

	Bytes fragmentHeader(std::uint32_t start, std::uint32_t count, std::uint32_t number, std::uint32_t total, std::uint32_t offset)
	{
		Bytes out;
		for(std::uint32_t v : {start, count, number, total, offset})
			put32(out, v);
		return out;
	}

	// A datagram in the target's framing: 16-bit length, header, commands.
	Bytes datagram(const std::vector<Bytes>& commands, bool crc = false)
	{
		// Peer id 7, then the flag byte: 0xCC announces a CRC field after the 12 header bytes.
		Bytes body{0x00, 0x07, static_cast<std::uint8_t>(crc ? 0xCC : 0x00), static_cast<std::uint8_t>(commands.size())};
		// Sent time 100 and challenge 0. The target overwrites the challenge with the peer's own
		// unless option bit 1 is set.
		put32(body, 100);
		put32(body, 0);
		// Room for the CRC, which the target computes and fills in unless option bit 2 is set.
		if(crc)
			put32(body, 0);
		for(const Bytes& c : commands)
			body.insert(body.end(), c.begin(), c.end());
		// The length prefix is the target's framing and does not count itself. It has 16 bits,
		// which is ample for these small bodies.
		Bytes out{static_cast<std::uint8_t>(body.size() >> 8), static_cast<std::uint8_t>(body.size())};
		out.insert(out.end(), body.begin(), body.end());
		return out;
	}

	// Each seed is meant to reach a different path of the peer, so that mutations start from input
	// that gets past the first checks.
	std::vector<Bytes> makeSeeds(void)
	{
		const Bytes event{0xF3, 0x04, 0x01, 0x00, 0x01, 0x01, 0x69, 0x00, 0x00, 0x00, 0x05};
		const Bytes response{0xF3, 0x03, 0x02, 0x00, 0x00, 0x73, 0x00, 0x02, 'h', 'i', 0x00, 0x01, 0x01, 0x78, 0x00, 0x00, 0x00, 0x02, 0x09, 0x08};
		const Bytes keyResponse{0xF3, 0x07, 0x00, 0x00, 0x00, 0x2A, 0x00, 0x01, 0x01, 0x78, 0x00, 0x00, 0x00, 0x01, 0x05};
		// The 11-byte event is cut into 5 and 6 bytes; the fragment seed's total of 11 and offset
		// of 5 depend on this cut.
		const Bytes half1(event.begin(), event.begin() + 5), half2(event.begin() + 5, event.end());
		// 32 bytes after the 12-byte header give the 44 bytes of a verify command; the first two
		// hold the peer id, here 9.
		Bytes verify(32, 0);
		verify[1] = 9;
		std::vector<Bytes> seeds;
		// Puts the option byte in front and joins the datagrams, which is the input layout the
		// target reads.
		auto seed = [&](std::uint8_t options, const std::vector<Bytes>& datagrams) {
			Bytes s{options};
			for(const Bytes& d : datagrams)
				s.insert(s.end(), d.begin(), d.end());
			seeds.push_back(s);
		};
		seed(0, {datagram({command(6, 0, 1, 1, {}, event), command(6, 0, 1, 2, {}, response)})});
		// Sequence 2 comes before 1 on channel 3, so the first command has to wait for the second.
		seed(0, {datagram({command(6, 3, 1, 2, {}, event)}), datagram({command(6, 3, 1, 1, {}, keyResponse)})});
		// The fragments come in reverse, the part at offset 5 ahead of the one at 0.
		seed(0, {datagram({command(8, 1, 1, 2, fragmentHeader(1, 2, 1, 11, 5), half2)}), datagram({command(8, 1, 1, 1, fragmentHeader(1, 2, 0, 11, 0), half1)})});
		// Option 8 sets bits 3-4 to 1, a limit of one waiting unreliable command, while two of
		// them arrive in one datagram.
		seed(8, {datagram({command(7, 2, 0, 0, {0, 0, 0, 1}, event), command(7, 2, 0, 0, {0, 0, 0, 2}, event), command(6, 2, 1, 1, {}, event)})});
		// Option 1 starts in the connecting state, where the verify command belongs.
		seed(1, {datagram({command(3, 255, 1, 1, {}, verify), command(1, 255, 0, 0, {0, 0, 0, 1, 0, 0, 0, 0}, {})})});
		seed(0, {datagram({command(4, 255, 1, 2, {}, {})})});
		seed(0, {datagram({command(6, 0, 1, 1, {}, event)}, true)});
		// Same datagram as the seed before, but option 4 keeps the zero in the CRC field.
		seed(4, {datagram({command(6, 0, 1, 1, {}, event)}, true)});
		// 0x84 is the event type 0x04 with the encryption bit 0x80; 16 bytes follow in place of
		// ciphertext, and no key exchange has taken place.
		seed(0, {datagram({command(6, 0, 1, 1, {}, Bytes{0xF3, 0x84, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16})})});
		return seeds;
	}

	using Random = FuzzRandom;

	const std::uint8_t interesting[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x0C, 0x14, 0x7F, 0x80, 0xCC, 0xF3, 0xFE, 0xFF};

	// Applies one to six random edits in place. Lengths and counts are not repaired afterwards,
	// which is how inconsistent input comes about.
	void mutate(Bytes& bytes, Random& random)
	{
		const std::size_t steps = 1 + random.below(6);
		for(std::size_t step = 0; step < steps; ++step)
		{
			// Erasing can leave the input empty during the loop. Position 0 then stands in, and
			// the cases that touch an existing byte check for emptiness themselves.
			const std::size_t at = bytes.empty() ? 0 : random.below(bytes.size());
			switch(random.below(7))
			{
			case 0:
				if(!bytes.empty())
					bytes[at] ^= static_cast<std::uint8_t>(1u << random.below(8));
				break;
			case 1:
				if(!bytes.empty())
					bytes[at] = static_cast<std::uint8_t>(random.next());
				break;
			case 2:
				if(!bytes.empty())
					bytes[at] = interesting[random.below(sizeof interesting)];
				break;
			case 3:
				// Needs no check for empty input: position 0 is a valid place to insert, and this
				// lets an emptied input grow again.
				bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), interesting[random.below(sizeof interesting)]);
				break;
			case 4:
				if(!bytes.empty())
					bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at));
				break;
			case 5: // a 32-bit field to an extreme
				if(bytes.size() >= 4)
				{
					// The last start that leaves room for four bytes is size - 4, so there are
					// size - 3 choices; with 4 bytes that is position 0 alone.
					const std::size_t p = random.below(bytes.size() - 3);
					const std::uint32_t values[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 1155, 4u << 20};
					const std::uint32_t v = values[random.below(std::size(values))];
					for(int i = 0; i < 4; ++i)
						bytes[p + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
				}
				break;
			default: // repeat a slice: duplicates and extra commands
				if(bytes.size() > 2)
				{
					// Between one byte and all that is left from the position, so the slice ends
					// inside the input.
					const std::size_t length = 1 + random.below(bytes.size() - at);
					// Copied out first, because inserting into a vector from its own range is not
					// allowed.
					Bytes slice(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
					bytes.insert(bytes.end(), slice.begin(), slice.end());
				}
				break;
			}
		}
	}
}

int main(int argc, char** argv)
{
	long iterations = 20000;
	std::vector<std::string> files;
	for(int i = 1; i < argc; ++i)
	{
		char* end = nullptr;
		const long n = std::strtol(argv[i], &end, 10);
		// The whole argument must be a positive number to count as iterations; anything else, 0
		// and 12x included, is taken as a file name. A file whose name is a plain number needs a
		// path such as ./123.
		if(end && !*end && n > 0)
			iterations = n;
		else
			files.push_back(argv[i]);
	}
	if(!files.empty())
	{
		for(const std::string& file : files)
		{
			std::ifstream in(file, std::ios::binary);
			// The extra parentheses keep this from being parsed as a function declaration.
			const Bytes input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
			LLVMFuzzerTestOneInput(input.data(), input.size());
		}
		std::printf("%zu passed, 0 failed\n", files.size());
		return 0;
	}
	const std::vector<Bytes> seeds = makeSeeds();
	for(const Bytes& s : seeds)
		LLVMFuzzerTestOneInput(s.data(), s.size());
	// The constant start value makes every run with the same count go through the same inputs.
	Random random(0x5EED1234ABCDULL);
	for(long i = 0; i < iterations; ++i)
	{
		Bytes input = seeds[random.below(seeds.size())];
		mutate(input, random);
		LLVMFuzzerTestOneInput(input.data(), input.size());
	}
	std::printf("UDP command fuzz: %zu seeds and %ld mutations ran\n", seeds.size(), iterations);
	return 0;
}
