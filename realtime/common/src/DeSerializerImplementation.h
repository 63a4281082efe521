#pragma once

#include "realtime/common/src/Base.h"
#include "realtime/common/src/TypeCode.h"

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
			// Reads typed values back from a received payload, in place. Every
			// read is checked against the payload's length; a read that fails
			// returns false and leaves both its target and the position as they were.
			class DeSerializerImplementation : public Base
			{
			public:
				// deeper nesting of containers and arrays is refused
				static const unsigned int MAX_NESTING = 64;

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
				bool has(long long n) const;
				// keeps the position when the read fails
				template<typename Read> bool atomically(Read read);

				int mPosition;
				const nByte* mpData;
				int mSize;
				unsigned int mNesting;
			};
		}
	}
}
