/*
 * Starts detached background threads on top of pthreads. The function and its argument travel in a
 * heap record, because the starter may return before the new thread reads them.
 */
#include "realtime/common/src/Thread.h"

#include "realtime/common/src/MemoryManagement.h"

#include <pthread.h>

namespace Realtime
{
	namespace Common
	{
		namespace
		{
			struct ThreadStart
			{
				ThreadFunction function;
				void* argument;
				bool hasFunction;
			};

			void* run(void* record)
			{
				ThreadStart* start = static_cast<ThreadStart*>(record);
				// Copied out first, since the record is released before the function runs, however
				// long that takes.
				const ThreadFunction function = start->function;
				void* const argument = start->argument;
				const bool hasFunction = start->hasFunction;
				MemoryManagement::deleteObject(start);
				if(hasFunction)
					function(argument);
				return nullptr;
			}
		}

		bool startThread(ThreadFunction function, void* argument)
		{
			if(!function)
				return false;
			ThreadStart* start = MemoryManagement::newObject<ThreadStart>(ThreadStart{function, argument, true});
			if(!start)
				return false;
			pthread_t thread;
			if(pthread_create(&thread, nullptr, run, start))
			{
				// Without a new thread nobody else would release the record; after a successful
				// start it belongs to run.
				MemoryManagement::deleteObject(start);
				return false;
			}
			// never joined, so let the system reclaim it when it ends
			pthread_detach(thread);
			return true;
		}
	}
}
