/*
 * Writes a failed check's expression and place to stderr, flushes it and aborts, so control never
 * returns to the caller.
 */
#include "realtime/common/src/Assertion.h"

#include <cstdio>
#include <cstdlib>

namespace Realtime
{
	namespace Common
	{
		void failAssertion(const char* expression, const char* file, const char* function, int line)
		{
			std::fprintf(stderr, "Assertion failed: %s, file %s, function %s, line %d\n", expression, file, function, line);
			std::fflush(stderr);
			std::abort();
		}
	}
}
