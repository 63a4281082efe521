/*
 * Abstract callback that takes one text line and its integer level.
 */
#pragma once

namespace Realtime
{
	namespace Common
	{
		class JString;

		// Receiver of log lines.
		class BaseListener
		{
		public:
			virtual ~BaseListener(void) {}
			virtual void debugOutput(int level, const JString& line) = 0;
		};
	}
}
