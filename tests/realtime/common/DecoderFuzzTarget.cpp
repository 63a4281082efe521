// Fuzz target for the typed-value decoder: whatever the bytes, decoding must
// stay inside them, fail without moving, release all it took, and whatever
// decodes must re-encode to a form that decodes and encodes to the same bytes again.

#include "realtime/common/src/DeSerializerImplementation.h"
#include "realtime/common/src/JString.h"
#include "realtime/common/src/Object.h"
#include "realtime/common/src/SerializerImplementation.h"

#include "tests/realtime/common/PoolUsage.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using Realtime::Common::Object;
using Realtime::Common::Helpers::DeSerializerImplementation;
using Realtime::Common::Helpers::SerializerImplementation;

namespace
{
	[[noreturn]] void fail(const char* what)
	{
		std::fprintf(stderr, "decoder fuzz: %s\n", what);
		std::abort();
	}

	void checkRoundTrip(const Object& value)
	{
		SerializerImplementation first;
		if(!first.push(value))
			return;
		DeSerializerImplementation again(first.getData(), first.getSize());
		Object reread;
		if(!again.pop(reread) || again.getRemaining() != 0)
			fail("an encoded value does not decode");
		SerializerImplementation second;
		if(!second.push(reread))
			fail("a decoded value does not encode");
		if(second.getSize() != first.getSize() || std::memcmp(first.getData(), second.getData(), static_cast<std::size_t>(first.getSize())))
			fail("encoding is not stable");
	}

	void decodeAll(const std::uint8_t* data, std::size_t size)
	{
		DeSerializerImplementation reader(data, static_cast<int>(size));
		while(reader.getRemaining() > 0)
		{
			const int before = reader.getPosition();
			Object value;
			if(!reader.pop(value))
			{
				if(reader.getPosition() != before)
					fail("a failed read moved the position");
				return;
			}
			if(reader.getPosition() <= before)
				fail("a read succeeded without consuming");
			// the text forms and copies walk every part of the value
			const Object copy(value);
			static_cast<void>(copy.asText(true));
			static_cast<void>(value.equals(copy));
			checkRoundTrip(value);
		}
	}
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	if(size > 1 << 20)
		return 0;
	// the pools hide leaks from the sanitizer, so count their cells instead
	const std::size_t cellsBefore = poolCellsInUse();
	decodeAll(data, size);
	if(poolCellsInUse() != cellsBefore)
		fail("decoding leaked pool cells");
	return 0;
}
