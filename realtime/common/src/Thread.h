#pragma once

namespace Realtime
{
	namespace Common
	{
		typedef void (*ThreadFunction)(void* argument);

		// Runs function(argument) on a new background thread that nobody joins.
		// Returns false when no function is given or no thread could be created.
		bool startThread(ThreadFunction function, void* argument);
	}
}
