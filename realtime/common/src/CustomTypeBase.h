#pragma once

#include "realtime/common/src/Base.h"

namespace Realtime
{
	namespace Common
	{
		// A value of a custom type: prints itself and compares with its own kind.
		class CustomTypeBase : public Base
		{
		public:
			virtual bool compare(const CustomTypeBase& other) const = 0;
		};
	}
}
