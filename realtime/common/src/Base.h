#pragma once

#include "realtime/common/src/ToString.h"

namespace Realtime
{
	namespace Common
	{
		// Common base of all the client's classes.
		class Base : public ToString
		{
		};
	}
}
