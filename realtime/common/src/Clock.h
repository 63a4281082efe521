#pragma once

#include <cstdint>

namespace Realtime
{
	namespace Common
	{
		// Milliseconds since 1970-01-01 00:00:00 UTC.
		std::int64_t getTimeMs(void);
	}
}
