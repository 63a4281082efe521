/*
 * Reads the wall clock, which can jump when the system time is set.
 */
#include "realtime/common/src/Clock.h"

#include <sys/time.h>

namespace Realtime
{
	namespace Common
	{
		std::int64_t getTimeMs(void)
		{
			timeval now;
			gettimeofday(&now, nullptr);
			return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_usec / 1000;
		}
	}
}
