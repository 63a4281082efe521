/*
 * Owns the byte buffer behind the string subclasses: setBytes replaces it, the destructor releases
 * it, and bytes gives an empty string while it is null.
 */
#include "realtime/common/src/BaseCharString.h"

#include "realtime/common/src/JString.h"
#include "realtime/common/src/MemoryManagement.h"

#include <cstring>

namespace Realtime
{
	namespace Common
	{
		BaseCharString::BaseCharString(void)
			: mpBuffer(nullptr)
			, mLength(0)
		{
		}

		BaseCharString::~BaseCharString(void)
		{
			MemoryManagement::deallocateArray(mpBuffer);
		}

		JString& BaseCharString::appendText(JString& out, bool) const
		{
			return out += toJString();
		}

		void BaseCharString::setBytes(const char* bytes, unsigned int count)
		{
			// Filled before the old buffer is released, so the source may lie in that buffer.
			// Setting mLength is left to the caller.
			char* buffer = MemoryManagement::allocateArray<char>(static_cast<std::size_t>(count) + 1);
			if(buffer && count)
				std::memcpy(buffer, bytes, count);
			MemoryManagement::deallocateArray(mpBuffer);
			mpBuffer = buffer;
		}

		const char* BaseCharString::bytes(void) const
		{
			return mpBuffer ? mpBuffer : "";
		}
	}
}
