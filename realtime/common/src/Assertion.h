#pragma once

namespace Realtime
{
	namespace Common
	{
		// Program errors of the client's own bookkeeping: print where and stop,
		// in every build type (a release build must not run on with a corrupt pool).
		[[noreturn]] void failAssertion(const char* expression, const char* file, const char* function, int line);
	}
}

#define RT_COMMON_CHECK(expression, file, function, line) \
	((expression) ? static_cast<void>(0) : ::Realtime::Common::failAssertion(#expression, file, function, line))
