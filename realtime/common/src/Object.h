#pragma once

#include "realtime/common/src/Base.h"
#include "realtime/common/src/TypeCode.h"

#include <cstdint>

namespace Realtime
{
	namespace Common
	{
		class JString;

		namespace Helpers
		{
			class DeSerializerImplementation;
		}

		// A typed value: one of the kinds of TypeCode, single or as a rectangular
		// array of any number of dimensions. Single numbers and booleans live
		// inline; everything else is an owned payload of counted arrays (one
		// array of pointers per upper dimension, the elements at the last one).
		class Object : public Base
		{
		public:
			// the null value
			Object(void);
			Object(const Object& toCopy);
			// a single value
			Object(const void* data, nByte type, nByte customType, bool makeCopy);
			// a one-dimensional array of size elements
			Object(const void* data, nByte type, nByte customType, short size, bool makeCopy);
			// any shape; without makeCopy the payload is taken over and must be
			// made of counted arrays from the client's allocator
			Object(const void* data, nByte type, nByte customType, unsigned int dimensions, const short* sizes, bool makeCopy);
			~Object(void) override;

			virtual Object& operator=(const Object& toCopy);
			virtual Object& assign(const Object& toCopy);

			void set(const void* data, nByte type, nByte customType, bool makeCopy);
			void set(const void* data, nByte type, nByte customType, short size, bool makeCopy);
			void set(const void* data, nByte type, nByte customType, unsigned int dimensions, const short* sizes, bool makeCopy);

			// the payload; the inline value of a single number or boolean; null
			// for the null value and for arrays stored without data
			const void* getData(void) const;
			void* getData(void);
			// for an array the address of the payload pointer, else as getData
			const void* getDataAddress(void) const;
			nByte getType(void) const;
			nByte getCustomType(void) const;
			unsigned int getDimensions(void) const;
			// one size per dimension; for fewer than two dimensions the inline size
			const short* getSizes(void) const;

			// values without data never compare equal, not even to themselves
			bool equals(const Object& other) const;
			bool differs(const Object& other) const;
			bool operator==(const Object& other) const;
			bool operator!=(const Object& other) const;

			JString& appendText(JString& out, bool withTypes = false) const override;

			// nested: no type text in front (the caller describes the type)
			static JString& toStringHelper(const Object& value, JString& out, bool withTypes, bool nested);
			static JString payloadTypeToString(const Object& value);
		private:
			friend class Helpers::DeSerializerImplementation;

			void init(const void* data, nByte type, nByte customType, unsigned int dimensions, const short* sizes, bool makeCopy);
			void release(void);
			void becomeNull(void);
			// exchanges contents without copying
			void swap(Object& other);
			short sizeAt(unsigned int level) const;
			bool isInline(void) const;

			std::uint64_t mInlineValue;
			void* mpData;
			short mSize;
			short* mpSizes;
			nByte mType;
			nByte mCustomType;
			unsigned int mDimensions;
		};
	}
}
