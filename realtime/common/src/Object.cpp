/*
 * Holds, copies, compares, prints and releases typed values of any shape. The helpers at the top
 * walk a payload level by level with a Shape: pointer arrays on the upper levels, then one switch
 * on the type at the last. Setting or assigning a value goes through set, which builds a fresh
 * value with init, swaps it in and lets the temporary release the old content. Whatever mpData and
 * mpSizes point to is owned, so a path must either copy a payload or give up its other pointer to
 * it.
 */
#include "realtime/common/src/Object.h"

#include "realtime/common/src/CustomTypeBase.h"
#include "realtime/common/src/CustomTypeRegistry.h"
#include "realtime/common/src/DictionaryBase.h"
#include "realtime/common/src/Hashtable.h"
#include "realtime/common/src/JString.h"
#include "realtime/common/src/Logger.h"
#include "realtime/common/src/MemoryManagement.h"

#include <cstring>

namespace Realtime
{
	namespace Common
	{
		using MemoryManagement::allocateArray;
		using MemoryManagement::deallocateArray;

		namespace
		{
			// Shape of a payload being walked: elements per level.
			struct Shape
			{
				nByte type;
				nByte customType;
				unsigned int dimensions;
				// Borrowed from the value being walked, which must outlive the Shape.
				const short* sizes;

				std::size_t count(unsigned int level) const
				{
					return dimensions ? static_cast<std::size_t>(sizes[level]) : 1;
				}
				bool isLastLevel(unsigned int level) const
				{
					return level + 1 >= dimensions;
				}
			};

			// Elements are default-constructed first and then assigned, so how deep the copy goes
			// is up to the type's own assignment; for Object it is a full copy.
			template<typename T>
			T* copyElements(const void* source, std::size_t n)
			{
				T* copy = allocateArray<T>(n);
				if(copy)
					for(std::size_t i = 0; i < n; ++i)
						copy[i] = static_cast<const T*>(source)[i];
				return copy;
			}

			void* copyLastLevel(const void* source, const Shape& shape, std::size_t n)
			{
				switch(shape.type)
				{
				case TypeCode::BYTE: return copyElements<nByte>(source, n);
				case TypeCode::SHORT: return copyElements<short>(source, n);
				case TypeCode::INTEGER: return copyElements<int>(source, n);
				case TypeCode::LONG: return copyElements<std::int64_t>(source, n);
				case TypeCode::FLOAT: return copyElements<float>(source, n);
				case TypeCode::DOUBLE: return copyElements<double>(source, n);
				case TypeCode::BOOLEAN:
				{
					// Read as bytes because the source may hold values other than 0 and 1; the
					// copy holds just true or false.
					bool* copy = allocateArray<bool>(n);
					if(copy)
						for(std::size_t i = 0; i < n; ++i)
							copy[i] = static_cast<const unsigned char*>(source)[i] != 0;
					return copy;
				}
				case TypeCode::STRING: return copyElements<JString>(source, n);
				case TypeCode::HASHTABLE: return copyElements<Hashtable>(source, n);
				case TypeCode::OBJECT: return copyElements<Object>(source, n);
				case TypeCode::DICTIONARY: return static_cast<const DictionaryBase*>(source)->copyArray(static_cast<unsigned int>(n));
				case TypeCode::CUSTOM:
				{
					// The cast loses nothing: n is 1 or comes from a size that is itself a short.
					void* copy = CustomTypeRegistry::createArray(shape.customType, static_cast<short>(n));
					if(copy)
						for(unsigned int i = 0; i < n; ++i)
							CustomTypeRegistry::copy(shape.customType, CustomTypeRegistry::element(shape.customType, source, i), CustomTypeRegistry::element(shape.customType, copy, i));
					return copy;
				}
				default:
					return nullptr;
				}
			}

			// Rebuilds the same tree of arrays. A 2 by 3 payload of ints gives an array of 2
			// pointers and then two arrays of 3 ints. Null rows stay null, and a row whose
			// allocation fails is null in the copy as well.
			void* copyPayload(const void* source, const Shape& shape, unsigned int level)
			{
				if(!source)
					return nullptr;
				const std::size_t n = shape.count(level);
				if(shape.isLastLevel(level))
					return copyLastLevel(source, shape, n);
				void** copy = allocateArray<void*>(n);
				if(copy)
					for(std::size_t i = 0; i < n; ++i)
						copy[i] = copyPayload(static_cast<void* const*>(source)[i], shape, level + 1);
				return copy;
			}

			// Frees depth first, because the pointers to the rows are lost once their array is
			// gone.
			void releasePayload(void* data, const Shape& shape, unsigned int level)
			{
				if(!data)
					return;
				if(!shape.isLastLevel(level))
				{
					void** pointers = static_cast<void**>(data);
					const std::size_t n = shape.count(level);
					for(std::size_t i = 0; i < n; ++i)
						releasePayload(pointers[i], shape, level + 1);
					deallocateArray(pointers);
					return;
				}
				switch(shape.type)
				{
				case TypeCode::STRING: deallocateArray(static_cast<JString*>(data)); break;
				case TypeCode::HASHTABLE: deallocateArray(static_cast<Hashtable*>(data)); break;
				case TypeCode::DICTIONARY: deallocateArray(static_cast<DictionaryBase*>(data)); break;
				case TypeCode::OBJECT: deallocateArray(static_cast<Object*>(data)); break;
				case TypeCode::CUSTOM: CustomTypeRegistry::destroyArray(shape.customType, data); break;
				// Plain elements have no destructors to run, and the count word sits at the same
				// distance for each element type, so releasing them as bytes is enough.
				default: deallocateArray(static_cast<nByte*>(data)); break;
				}
			}

			// Uses the element's own ==, so a float or double array holding a NaN is not even
			// equal to itself.
			template<typename T>
			bool sameElements(const void* a, const void* b, std::size_t n)
			{
				for(std::size_t i = 0; i < n; ++i)
					if(!(static_cast<const T*>(a)[i] == static_cast<const T*>(b)[i]))
						return false;
				return true;
			}

			bool sameLastLevel(const void* a, const void* b, const Shape& shape, std::size_t n)
			{
				switch(shape.type)
				{
				case TypeCode::BYTE: return sameElements<nByte>(a, b, n);
				case TypeCode::SHORT: return sameElements<short>(a, b, n);
				case TypeCode::INTEGER: return sameElements<int>(a, b, n);
				case TypeCode::LONG: return sameElements<std::int64_t>(a, b, n);
				case TypeCode::FLOAT: return sameElements<float>(a, b, n);
				case TypeCode::DOUBLE: return sameElements<double>(a, b, n);
				case TypeCode::BOOLEAN:
					for(std::size_t i = 0; i < n; ++i)
						if((static_cast<const unsigned char*>(a)[i] != 0) != (static_cast<const unsigned char*>(b)[i] != 0))
							return false;
					return true;
				case TypeCode::STRING: return sameElements<JString>(a, b, n);
				case TypeCode::HASHTABLE: return sameElements<Hashtable>(a, b, n);
				// Since equals is false for values without data, an array containing a null Object
				// differs from its own copy.
				case TypeCode::OBJECT:
					for(std::size_t i = 0; i < n; ++i)
						if(!static_cast<const Object*>(a)[i].equals(static_cast<const Object*>(b)[i]))
							return false;
					return true;
				case TypeCode::DICTIONARY:
					for(std::size_t i = 0; i < n; ++i)
						if(!static_cast<const DictionaryBase*>(a)[i].equals(static_cast<const DictionaryBase*>(b)[i]))
							return false;
					return true;
				case TypeCode::CUSTOM:
					for(unsigned int i = 0; i < n; ++i)
						if(!CustomTypeRegistry::element(shape.customType, a, i)->compare(*CustomTypeRegistry::element(shape.customType, b, i)))
							return false;
					return true;
				default:
					return false;
				}
			}

			// One Shape describes both sides, so the caller must have compared types and sizes
			// already. Two null rows match here, although equals refuses null data at the top.
			bool samePayload(const void* a, const void* b, const Shape& shape, unsigned int level)
			{
				if(!a || !b)
					return a == b;
				const std::size_t n = shape.count(level);
				if(shape.isLastLevel(level))
					return sameLastLevel(a, b, shape, n);
				for(std::size_t i = 0; i < n; ++i)
					if(!samePayload(static_cast<void* const*>(a)[i], static_cast<void* const*>(b)[i], shape, level + 1))
						return false;
				return true;
			}

			bool isKnownType(nByte type)
			{
				return TypeCode::isPlain(type) || TypeCode::isObjectKind(type) || type == TypeCode::CUSTOM;
			}

			void reportUnsupported(const char* function, unsigned int line)
			{
				commonLogger().log(LogLevel::Error, "common/src/Object", function, true, line, L"Error: unsupported type");
			}

			void appendElement(JString& out, const void* data, const Shape& shape, std::size_t i, bool withTypes)
			{
				switch(shape.type)
				{
				case TypeCode::BYTE: out += static_cast<const nByte*>(data)[i]; break;
				case TypeCode::SHORT: out += static_cast<const short*>(data)[i]; break;
				case TypeCode::INTEGER: out += static_cast<const int*>(data)[i]; break;
				// std::int64_t is long on some platforms; the cast picks the same += everywhere.
				case TypeCode::LONG: out += static_cast<long long>(static_cast<const std::int64_t*>(data)[i]); break;
				case TypeCode::FLOAT: out += static_cast<const float*>(data)[i]; break;
				case TypeCode::DOUBLE: out += static_cast<const double*>(data)[i]; break;
				case TypeCode::BOOLEAN: out += static_cast<const unsigned char*>(data)[i] != 0; break;
				case TypeCode::STRING: static_cast<const JString*>(data)[i].appendText(out, withTypes); break;
				case TypeCode::HASHTABLE: static_cast<const Hashtable*>(data)[i].appendText(out, withTypes); break;
				case TypeCode::DICTIONARY: static_cast<const DictionaryBase*>(data)[i].appendText(out, withTypes); break;
				case TypeCode::OBJECT: static_cast<const Object*>(data)[i].appendText(out, withTypes); break;
				case TypeCode::CUSTOM: out += CustomTypeRegistry::element(shape.customType, data, static_cast<unsigned int>(i))->asText(withTypes); break;
				default:
					reportUnsupported("toStringHelper", 597);
					out += L"Error: unsupported type";
				}
			}
		}

		Object::Object(void)
			: mInlineValue(0)
			, mpData(nullptr)
			, mSize(0)
			, mpSizes(nullptr)
			, mType(TypeCode::NULL_VALUE)
			, mCustomType(0)
			, mDimensions(0)
		{
		}

		Object::Object(const Object& toCopy)
			: Object()
		{
			assign(toCopy);
		}

		Object::Object(const void* data, nByte type, nByte customType, bool makeCopy)
			: Object()
		{
			set(data, type, customType, makeCopy);
		}

		Object::Object(const void* data, nByte type, nByte customType, short size, bool makeCopy)
			: Object()
		{
			set(data, type, customType, size, makeCopy);
		}

		Object::Object(const void* data, nByte type, nByte customType, unsigned int dimensions, const short* sizes, bool makeCopy)
			: Object()
		{
			set(data, type, customType, dimensions, sizes, makeCopy);
		}

		Object::~Object(void)
		{
			release();
		}

		Object& Object::operator=(const Object& toCopy)
		{
			return assign(toCopy);
		}

		Object& Object::assign(const Object& toCopy)
		{
			if(this != &toCopy)
				set(toCopy.getData(), toCopy.mType, toCopy.mCustomType, toCopy.mDimensions, toCopy.getSizes(), true);
			return *this;
		}

		void Object::set(const void* data, nByte type, nByte customType, bool makeCopy)
		{
			// init takes null sizes as the null value, so a single value has to pass some size
			// although it has no dimensions.
			const short one = 1;
			set(data, type, customType, 0u, &one, makeCopy);
		}

		void Object::set(const void* data, nByte type, nByte customType, short size, bool makeCopy)
		{
			set(data, type, customType, 1u, &size, makeCopy);
		}

		void Object::set(const void* data, nByte type, nByte customType, unsigned int dimensions, const short* sizes, bool makeCopy)
		{
			// build aside first: data and sizes may belong to this very value
			Object fresh;
			fresh.init(data, type, customType, dimensions, sizes, makeCopy);
			// Taking over its own payload would leave two owners. Forgetting the old pointer keeps
			// the temporary, which receives the old content in the swap, from freeing what this
			// value now holds.
			if(!makeCopy && data && data == mpData)
				mpData = nullptr;
			swap(fresh);
		}

		// Forgets pointers without freeing them; release frees them first, and init must start on
		// a value that owns nothing.
		void Object::becomeNull(void)
		{
			mInlineValue = 0;
			mpData = nullptr;
			mSize = 0;
			mpSizes = nullptr;
			mType = TypeCode::NULL_VALUE;
			mCustomType = 0;
			mDimensions = 0;
		}

		// An early return from one of the checks leaves the null value, since the fields are
		// filled in only after them. Sizes are copied even when the payload is taken over.
		void Object::init(const void* data, nByte type, nByte customType, unsigned int dimensions, const short* sizes, bool makeCopy)
		{
			becomeNull();
			// An array may come without data only if its first size is 0: sizes {0, 5} keep type
			// and shape, {2, 5} give the null value.
			if(type == TypeCode::NULL_VALUE || !sizes || (!data && (dimensions == 0 || sizes[0] != 0)))
				return;
			// A negative size would turn into a huge element count once cast to std::size_t.
			for(unsigned int i = 0; i < dimensions; ++i)
				if(sizes[i] < 0)
					return;
			if(dimensions >= 2)
			{
				mpSizes = allocateArray<short>(dimensions);
				if(!mpSizes)
					return;
				std::memcpy(mpSizes, sizes, dimensions * sizeof(short));
			}
			mType = type;
			mCustomType = type == TypeCode::CUSTOM ? customType : 0;
			mDimensions = dimensions;
			mSize = dimensions ? sizes[0] : 1;
			if(!data)
				return;
			// Single plain values are copied out of data even without makeCopy, and the pointer is
			// not kept. The bytes past the type's size stay 0 from becomeNull.
			if(isInline())
			{
				if(type == TypeCode::BOOLEAN)
					mInlineValue = *static_cast<const unsigned char*>(data) != 0;
				else
					std::memcpy(&mInlineValue, data, TypeCode::plainSize(type));
				return;
			}
			if(makeCopy)
			{
				// A type that fails this test keeps its type code and sizes but gets no data, so
				// getData returns null for it.
				if(isKnownType(type))
					mpData = copyPayload(data, Shape{mType, mCustomType, mDimensions, getSizes()}, 0);
			}
			else
				mpData = const_cast<void*>(data);
		}

		// The payload goes first: walking it reads the sizes, which may live in mpSizes. Inline
		// values leave mpData null and skip that step.
		void Object::release(void)
		{
			if(mpData)
				releasePayload(mpData, Shape{mType, mCustomType, mDimensions, getSizes()}, 0);
			deallocateArray(mpSizes);
			becomeNull();
		}

		void Object::swap(Object& other)
		{
			std::swap(mInlineValue, other.mInlineValue);
			std::swap(mpData, other.mpData);
			std::swap(mSize, other.mSize);
			std::swap(mpSizes, other.mpSizes);
			std::swap(mType, other.mType);
			std::swap(mCustomType, other.mCustomType);
			std::swap(mDimensions, other.mDimensions);
		}

		bool Object::isInline(void) const
		{
			return mDimensions == 0 && TypeCode::isPlain(mType);
		}

		// level must be below the number of dimensions; level 0 is also valid without dimensions
		// and reads mSize.
		short Object::sizeAt(unsigned int level) const
		{
			return getSizes()[level];
		}

		const void* Object::getData(void) const
		{
			return isInline() ? &mInlineValue : mpData;
		}

		void* Object::getData(void)
		{
			return isInline() ? &mInlineValue : mpData;
		}

		const void* Object::getDataAddress(void) const
		{
			return mDimensions ? static_cast<const void*>(&mpData) : getData();
		}

		nByte Object::getType(void) const
		{
			return mType;
		}

		nByte Object::getCustomType(void) const
		{
			return mType == TypeCode::CUSTOM ? mCustomType : 0;
		}

		unsigned int Object::getDimensions(void) const
		{
			return mDimensions;
		}

		const short* Object::getSizes(void) const
		{
			return mDimensions >= 2 ? mpSizes : &mSize;
		}

		// The cheap checks come first and also make the deep comparison possible: after them one
		// Shape, built from this side, fits both payloads.
		bool Object::equals(const Object& other) const
		{
			const void* a = getData();
			const void* b = other.getData();
			if(!a || !b)
				return false;
			if(mType != other.mType || mDimensions != other.mDimensions || getCustomType() != other.getCustomType())
				return false;
			for(unsigned int i = 0; i < (mDimensions ? mDimensions : 1); ++i)
				if(sizeAt(i) != other.sizeAt(i))
					return false;
			if(!isKnownType(mType))
				return false;
			return samePayload(a, b, Shape{mType, mCustomType, mDimensions, getSizes()}, 0);
		}

		bool Object::differs(const Object& other) const
		{
			return !equals(other);
		}

		bool Object::operator==(const Object& other) const
		{
			return equals(other);
		}

		bool Object::operator!=(const Object& other) const
		{
			return differs(other);
		}

		JString& Object::appendText(JString& out, bool withTypes) const
		{
			return toStringHelper(*this, out, withTypes, false);
		}

		// Peels off one dimension per call: a 2 by 3 int array becomes [[1, 2, 3], [4, 5, 6]]. The
		// type text goes out once, at the outermost call, while withTypes still reaches the
		// elements themselves.
		JString& Object::toStringHelper(const Object& value, JString& out, bool withTypes, bool nested)
		{
			if(withTypes && !nested)
				out += payloadTypeToString(value);
			const unsigned int dimensions = value.mDimensions;
			if(dimensions >= 2)
			{
				out += L"[";
				const short* sizes = value.getSizes();
				void* const* rows = static_cast<void* const*>(value.mpData);
				for(short i = 0; i < sizes[0]; ++i)
				{
					if(i)
						out += L", ";
					// The row has to be a copy, because its destructor frees what it holds and the
					// original rows belong to value. A null row turns into the null value and
					// prints NULL, unless its own first size is 0, which prints [].
					const Object row(rows ? rows[i] : nullptr, value.mType, value.mCustomType, dimensions - 1, sizes + 1, true);
					toStringHelper(row, out, withTypes, true);
				}
				return out += L"]";
			}
			if(dimensions == 1)
				out += L"[";
			// Without data, an empty array prints [] and the null value prints NULL.
			const void* data = value.getData();
			if(data)
			{
				const Shape shape{value.mType, value.mCustomType, dimensions, value.getSizes()};
				const std::size_t n = shape.count(0);
				for(std::size_t i = 0; i < n; ++i)
				{
					if(i)
						out += L", ";
					appendElement(out, data, shape, i, withTypes);
				}
			}
			else if(value.mType == TypeCode::NULL_VALUE)
				out += L"NULL";
			if(dimensions == 1)
				out += L"]";
			return out;
		}

		// Strings, hashtables and objects ask a default instance for the text; dictionaries are
		// asked through the first one stored, and custom types through a temporary element.
		JString Object::payloadTypeToString(const Object& value)
		{
			switch(value.mType)
			{
			case TypeCode::BYTE: case TypeCode::SHORT: case TypeCode::INTEGER: case TypeCode::LONG:
			case TypeCode::FLOAT: case TypeCode::DOUBLE: case TypeCode::BOOLEAN:
				return JString(L"(") + TypeCode::name(value.mType) + L")";
			case TypeCode::STRING: return JString().typeNameText();
			case TypeCode::HASHTABLE: return Hashtable().typeNameText();
			case TypeCode::OBJECT: return Object().typeNameText();
			case TypeCode::NULL_VALUE: return JString(L"(NULL)");
			case TypeCode::DICTIONARY:
			{
				// the first dictionary, through the first pointer of each upper level
				const void* first = value.mpData;
				// With three dimensions this follows two pointers; a size of 0 on the way ends the
				// search with null.
				for(unsigned int level = 0; first && level + 1 < value.mDimensions; ++level)
					first = value.sizeAt(level) ? static_cast<void* const*>(first)[0] : nullptr;
				// first can point to an array of no elements, so the last size is checked before
				// it is read as a dictionary.
				const bool hasOne = first && (value.mDimensions == 0 || value.sizeAt(value.mDimensions - 1) > 0);
				return hasOne ? static_cast<const DictionaryBase*>(first)->typeNameText() : JString(L"(Dictionary)");
			}
			case TypeCode::CUSTOM:
			{
				void* one = CustomTypeRegistry::createArray(value.mCustomType, 1);
				if(!one)
					return JString(L"(CustomType)");
				const JString text = CustomTypeRegistry::element(value.mCustomType, one, 0)->typeNameText();
				CustomTypeRegistry::destroyArray(value.mCustomType, one);
				return text;
			}
			default:
				reportUnsupported("payloadTypeToString", 523);
				return JString(L"Error: unsupported type");
			}
		}
	}
}
