#pragma once

#include "realtime/common/src/Base.h"
#include "realtime/common/src/TypeCode.h"

#include <cstddef>
#include <cstdint>

namespace Realtime
{
	namespace Common
	{
		class Hashtable;
		class JString;
		class Object;

		namespace Helpers
		{
			class KeyIndex;

			// Reads typed values back from a received payload, in place. Every
			// read is checked against the payload's length; a read that fails
			// returns false and leaves both its target and the position as they were.
			class DeSerializerImplementation : public Base
			{
			public:
				// deeper nesting of containers and arrays is refused
				static const unsigned int MAX_NESTING = 64;
				// The values read from one payload may take at most this many bytes
				// of memory per payload byte, plus the floor: a payload of many small
				// containers, or of counts that the bytes behind them do not fill, is
				// refused before it allocates more. An array of nulls, the densest
				// value there is, takes about 50.
				static const long long MEMORY_PER_PAYLOAD_BYTE = 64;
				static const long long MEMORY_FLOOR = 65536;

				// the payload is not copied and must outlive the reader
				DeSerializerImplementation(const nByte* data, int size);

				// one type byte, then the value of that type
				bool pop(Object& target);
				// the value of the given type; false for an unknown type byte
				bool popByType(nByte type, Object& target);
				// bodies after their "y" and "z" markers
				bool popArray(Object& target);
				bool popObjectArray(Object& target);

				bool readByte(nByte& value);
				bool readBool(bool& value);
				bool readShort(short& value);
				bool readInt(int& value);
				bool readInt64(std::int64_t& value);
				bool readFloat(float& value);
				bool readDouble(double& value);
				// 16-bit byte count and UTF-8 bytes
				bool readString(JString& value);

				// index of the last byte read; -1 before the first read
				int getPosition(void) const;
				// bytes not read yet
				int getRemaining(void) const;

				// the bytes read so far, as a byte array's text
				JString& appendText(JString& out, bool withTypes = false) const override;
			private:
				class Nesting;

				bool readValue(nByte type, Object& target);
				bool readArray(Object& target);
				bool readObjectArray(Object& target);
				bool readHashtable(Hashtable& table);
				bool readDictionaries(short count, unsigned int dimensions, Object& target);
				bool readCustom(nByte customType, short count, unsigned int dimensions, Object& target);
				bool readBigEndian(void* value, int n);
				// counted arrays of n elements, within what the payload may cost
				template<typename T> T* allocateElements(short n);
				bool reserveEntries(KeyIndex& index, short n);
				bool has(long long n) const;
				// takes n elements of the given size (and an allocation's overhead)
				// from what the payload may cost; false past it
				bool spend(std::size_t elementSize, long long n);
				// keeps the position when the read fails
				template<typename Read> bool atomically(Read read);

				int mPosition;
				const nByte* mpData;
				int mSize;
				unsigned int mNesting;
				long long mMemoryLeft;
			};
		}
	}
}
