/*
 * Implements a table that can carry a run-time description of its key and value types. The
 * description is a TypeInfo with three parallel arrays, indexed by nesting level, and it is copied
 * along with the dictionary so that no two dictionaries share one. The type name is built through
 * the virtual type getters, so a subclass may supply its types from elsewhere and leave mpTypeInfo
 * null. Entries live in the hashtable and are not compared with the declared types here.
 */
#include "realtime/common/src/DictionaryBase.h"

#include "realtime/common/src/MemoryManagement.h"

#include <cstring>

namespace Realtime
{
	namespace Common
	{
		using MemoryManagement::allocateArray;
		using MemoryManagement::deallocateArray;

		// The pointers start as null because copyFrom returns early on a null argument, and the
		// destructor and getters still run on the object afterwards.
		DictionaryBase::TypeInfo::TypeInfo(const nByte* keyTypes, const nByte* valueTypes, const unsigned int* valueDimensions)
			: mpKeyTypes(nullptr)
			, mpValueTypes(nullptr)
			, mpValueDimensions(nullptr)
		{
			copyFrom(keyTypes, valueTypes, valueDimensions);
		}

		DictionaryBase::TypeInfo::TypeInfo(const TypeInfo& toCopy)
			: Base()
			, mpKeyTypes(nullptr)
			, mpValueTypes(nullptr)
			, mpValueDimensions(nullptr)
		{
			copyFrom(toCopy.mpKeyTypes, toCopy.mpValueTypes, toCopy.mpValueDimensions);
		}

		DictionaryBase::TypeInfo::~TypeInfo(void)
		{
			deallocateArray(mpKeyTypes);
			deallocateArray(mpValueTypes);
			deallocateArray(mpValueDimensions);
		}

		// For the value types DICTIONARY, DICTIONARY, INTEGER-like the count goes from 1 to 2 to 3
		// and stops at the third entry. The array must end in a type other than DICTIONARY, since
		// that entry is the only end mark.
		unsigned int DictionaryBase::TypeInfo::countLevels(const nByte* valueTypes)
		{
			unsigned int levels = 1;
			while(valueTypes[levels - 1] == TypeCode::DICTIONARY)
				++levels;
			return levels;
		}

		void DictionaryBase::TypeInfo::copyFrom(const nByte* keyTypes, const nByte* valueTypes, const unsigned int* valueDimensions)
		{
			if(!keyTypes || !valueTypes || !valueDimensions)
				return;
			// The value types alone decide the length, so the other two arrays must have at least
			// as many entries.
			const unsigned int levels = countLevels(valueTypes);
			mpKeyTypes = allocateArray<nByte>(levels);
			mpValueTypes = allocateArray<nByte>(levels);
			mpValueDimensions = allocateArray<unsigned int>(levels);
			// Either all three arrays exist or none does. The getters and appendText rely on this,
			// as they test at most one pointer before using the others.
			if(!mpKeyTypes || !mpValueTypes || !mpValueDimensions)
			{
				deallocateArray(mpKeyTypes);
				deallocateArray(mpValueTypes);
				deallocateArray(mpValueDimensions);
				mpKeyTypes = mpValueTypes = nullptr;
				mpValueDimensions = nullptr;
				return;
			}
			std::memcpy(mpKeyTypes, keyTypes, levels);
			std::memcpy(mpValueTypes, valueTypes, levels);
			// Unlike the two byte arrays above, this one needs its length scaled by the element
			// size.
			std::memcpy(mpValueDimensions, valueDimensions, levels * sizeof(unsigned int));
		}

		const nByte* DictionaryBase::TypeInfo::getKeyTypes(void) const
		{
			return mpKeyTypes;
		}

		const nByte* DictionaryBase::TypeInfo::getValueTypes(void) const
		{
			return mpValueTypes;
		}

		const unsigned int* DictionaryBase::TypeInfo::getValueDimensions(void) const
		{
			return mpValueDimensions;
		}

		unsigned int DictionaryBase::TypeInfo::getLevels(void) const
		{
			// The count is read back from the array itself, so mpValueTypes has to come from
			// allocateArray. An empty description has 0 levels.
			return mpValueTypes ? static_cast<unsigned int>(MemoryManagement::getArrayCount(mpValueTypes)) : 0;
		}

		JString& DictionaryBase::TypeInfo::appendText(JString& out, bool) const
		{
			return mpValueTypes ? appendLevelText(out, mpKeyTypes, mpValueTypes, mpValueDimensions, 0) : out;
		}

		// Each dictionary level puts the next one in angle brackets behind its own name. With key
		// types a and b, value types DICTIONARY and c, and dimensions 1 and 0, the text is a, a
		// comma, the dictionary's name with one star, and then b and c in brackets.
		JString& DictionaryBase::TypeInfo::appendLevelText(JString& out, const nByte* keyTypes, const nByte* valueTypes, const unsigned int* valueDimensions, unsigned int level)
		{
			out += TypeCode::name(keyTypes[level]);
			out += L", ";
			out += TypeCode::name(valueTypes[level]);
			for(unsigned int i = 0; i < valueDimensions[level]; ++i)
				out += L"*";
			if(valueTypes[level] == TypeCode::DICTIONARY)
			{
				out += L"<";
				appendLevelText(out, keyTypes, valueTypes, valueDimensions, level + 1);
				out += L">";
			}
			return out;
		}

		DictionaryBase::DictionaryBase(void)
			: mpTypeInfo(nullptr)
		{
		}

		// TypeInfo copies the arrays, so the caller keeps ownership of those it passed.
		DictionaryBase::DictionaryBase(const nByte* keyTypes, const nByte* valueTypes, const unsigned int* valueDimensions)
			: mpTypeInfo(MemoryManagement::newObject<TypeInfo>(keyTypes, valueTypes, valueDimensions))
		{
		}

		// The description is duplicated because each destructor deletes its own; a shared pointer
		// value would be deleted twice.
		DictionaryBase::DictionaryBase(const DictionaryBase& toCopy)
			: Base()
			, mHashtable(toCopy.mHashtable)
			, mpTypeInfo(toCopy.mpTypeInfo ? MemoryManagement::newObject<TypeInfo>(*toCopy.mpTypeInfo) : nullptr)
		{
		}

		DictionaryBase::~DictionaryBase(void)
		{
			MemoryManagement::deleteObject(mpTypeInfo);
		}

		DictionaryBase& DictionaryBase::operator=(const DictionaryBase& toCopy)
		{
			return assign(toCopy);
		}

		DictionaryBase& DictionaryBase::assign(const DictionaryBase& toCopy)
		{
			if(this == &toCopy)
				return *this;
			// Entries and declared types are both replaced. If the source has no description, this
			// dictionary has none afterwards either.
			mHashtable = toCopy.mHashtable;
			TypeInfo* copy = toCopy.mpTypeInfo ? MemoryManagement::newObject<TypeInfo>(*toCopy.mpTypeInfo) : nullptr;
			// The old description belongs to this dictionary alone and would leak if the pointer
			// were just overwritten.
			MemoryManagement::deleteObject(mpTypeInfo);
			mpTypeInfo = copy;
			return *this;
		}

		// Only the entries count, not the declared types: two empty dictionaries with different
		// types are equal.
		bool DictionaryBase::equals(const DictionaryBase& other) const
		{
			return mHashtable == other.mHashtable;
		}

		bool DictionaryBase::operator==(const DictionaryBase& other) const
		{
			return equals(other);
		}

		bool DictionaryBase::operator!=(const DictionaryBase& other) const
		{
			return !equals(other);
		}

		// Must be called on the first of n adjacent dictionaries, as this[i] steps through memory
		// from here. Returns null when the allocation gives none.
		DictionaryBase* DictionaryBase::copyArray(unsigned int n) const
		{
			DictionaryBase* copy = allocateArray<DictionaryBase>(n);
			if(copy)
				for(unsigned int i = 0; i < n; ++i)
					copy[i].assign(this[i]);
			return copy;
		}

		const nByte* DictionaryBase::getKeyTypes(void) const
		{
			return mpTypeInfo ? mpTypeInfo->getKeyTypes() : nullptr;
		}

		const nByte* DictionaryBase::getValueTypes(void) const
		{
			return mpTypeInfo ? mpTypeInfo->getValueTypes() : nullptr;
		}

		const unsigned int* DictionaryBase::getValueDimensions(void) const
		{
			return mpTypeInfo ? mpTypeInfo->getValueDimensions() : nullptr;
		}

		JString DictionaryBase::typeNameText(void) const
		{
			const nByte* keyTypes = getKeyTypes();
			const nByte* valueTypes = getValueTypes();
			const unsigned int* valueDimensions = getValueDimensions();
			// Reached with null pointers when a plain dictionary was built without types or its
			// TypeInfo is empty; the bare name is used then.
			if(!keyTypes || !valueTypes || !valueDimensions)
				return JString(L"(Dictionary)");
			JString text(L"(Dictionary<");
			TypeInfo::appendLevelText(text, keyTypes, valueTypes, valueDimensions, 0);
			return text += L">)";
		}

		JString& DictionaryBase::appendText(JString& out, bool withTypes) const
		{
			out += L"{";
			const JVector<Object>& keys = mHashtable.getKeys();
			for(unsigned int i = 0; i < keys.getSize(); ++i)
			{
				if(i)
					out += L", ";
				Object::toStringHelper(keys[i], out, withTypes, true);
				out += L"=";
				// Indexing the hashtable is by position, and position i holds the value that
				// belongs to keys[i].
				Object::toStringHelper(mHashtable[i], out, withTypes, true);
			}
			return out += L"}";
		}

		unsigned int DictionaryBase::getSize(void) const
		{
			return mHashtable.getSize();
		}

		const Hashtable& DictionaryBase::getHashtable(void) const
		{
			return mHashtable;
		}

		// Entries put through this reference bypass any typing a subclass's own put enforces.
		Hashtable& DictionaryBase::getHashtable(void)
		{
			return mHashtable;
		}

		// Null does not mean that there are no types, because a subclass can override the getters
		// and never set this.
		const DictionaryBase::TypeInfo* DictionaryBase::getTypeInfo(void) const
		{
			return mpTypeInfo;
		}
	}
}
