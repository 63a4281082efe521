/*
 * Gives tests a small custom value and the code that turns it into bytes and back. The handler
 * receives base-class pointers and casts them straight to Point, so its code must be used for
 * Points alone. RegisteredPoint puts its own handler into the registry while it exists, so values
 * of that code have to be encoded and decoded within its lifetime.
 */
#pragma once

// A custom type for tests: two 16-bit coordinates, serialised as four
// big-endian bytes.

#include "realtime/common/src/CustomTypeBase.h"
#include "realtime/common/src/CustomTypeHandler.h"
#include "realtime/common/src/CustomTypeRegistry.h"
#include "realtime/common/src/JString.h"
#include "realtime/common/src/MemoryManagement.h"

namespace TestTypes
{
	using Realtime::Common::CustomTypeBase;
	using Realtime::Common::JString;
	using Realtime::Common::nByte;

	class Point : public CustomTypeBase
	{
	public:
		Point(short px = 0, short py = 0) : x(px), y(py) {}
		bool compare(const CustomTypeBase& other) const override
		{
			const Point& p = static_cast<const Point&>(other);
			return p.x == x && p.y == y;
		}
		JString& appendText(JString& out, bool withTypes = false) const override
		{
			if(withTypes)
				out += typeNameText();
			out += L"<";
			out += x;
			out += L",";
			out += y;
			return out += L">";
		}
		short x;
		short y;
	};

	class PointHandler : public Realtime::Common::CustomTypeHandler
	{
	public:
		void copy(const CustomTypeBase* source, CustomTypeBase* target) const override
		{
			*static_cast<Point*>(target) = *static_cast<const Point*>(source);
		}
		void deserialize(const nByte* bytes, short count, CustomTypeBase* target) const override
		{
			Point* p = static_cast<Point*>(target);
			// A payload under four bytes leaves the target as it was; bytes past the fourth are
			// ignored.
			if(count >= 4)
			{
				// The bytes are joined as an int and then narrowed, which restores the sign: 0xFF
				// and 0xFE give 0xFFFE, stored as -2.
				p->x = static_cast<short>(bytes[0] << 8 | bytes[1]);
				p->y = static_cast<short>(bytes[2] << 8 | bytes[3]);
			}
		}
		// Returns 4 with or without a buffer, so a null buffer serves to ask for the size.
		short serialize(const CustomTypeBase* source, nByte* buffer) const override
		{
			const Point* p = static_cast<const Point*>(source);
			if(buffer)
			{
				buffer[0] = static_cast<nByte>(p->x >> 8);
				buffer[1] = static_cast<nByte>(p->x);
				buffer[2] = static_cast<nByte>(p->y >> 8);
				buffer[3] = static_cast<nByte>(p->y);
			}
			return 4;
		}
		void* createArray(short count, nByte) const override
		{
			return Realtime::Common::MemoryManagement::allocateArray<Point>(static_cast<std::size_t>(count));
		}
		void destroyArray(void* array, nByte) const override
		{
			Realtime::Common::MemoryManagement::deallocateArray(static_cast<Point*>(array));
		}
		unsigned int elementSize(nByte) const override
		{
			return sizeof(Point);
		}
	};

	// registers the point handler under a code for the life of a test
	class RegisteredPoint
	{
	public:
		explicit RegisteredPoint(nByte code) : mCode(code) { Realtime::Common::CustomTypeRegistry::setHandler(code, &mHandler); }
		// Runs before mHandler is destroyed, so the registry is not left with a pointer to a
		// handler that is gone.
		~RegisteredPoint(void) { Realtime::Common::CustomTypeRegistry::setHandler(mCode, nullptr); }
	private:
		nByte mCode;
		PointHandler mHandler;
	};
}
