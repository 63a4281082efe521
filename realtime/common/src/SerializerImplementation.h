#pragma once

#include "realtime/common/src/Base.h"
#include "realtime/common/src/TypeCode.h"

namespace Realtime
{
	namespace Common
	{
		class Object;

		namespace Helpers
		{
			// Appends typed values in the service's binary encoding (numbers
			// big-endian, counts 16-bit, strings UTF-8) to a growing buffer that
			// all values of one message share.
			class SerializerImplementation : public Base
			{
			public:
				SerializerImplementation(void);
				~SerializerImplementation(void) override;
				SerializerImplementation(const SerializerImplementation&) = delete;
				SerializerImplementation& operator=(const SerializerImplementation&) = delete;

				// Writes the value with its type byte (setType) or without. False,
				// with nothing written, for values the encoding cannot carry: unknown
				// type codes, a single Object nested in an Object, a value without
				// data whose first size is not 0, texts over 32767 UTF-8 bytes and
				// tables over 32767 entries.
				bool push(const Object& value, bool setType = true);
				// makes sure at least n bytes are free
				void extendInternalBuffer(int n);
				// appends the n bytes of a number, most significant first
				void writeBytes(const void* source, int n);

				const nByte* getData(void) const;
				int getSize(void) const;

				// the bytes written so far, as a byte array's text
				JString& appendText(JString& out, bool withTypes = false) const override;
			private:
				int mCapacity;
				int mSize;
				nByte* mpData;
			};
		}
	}
}
