/*
 * Stores keys and values in two parallel vectors, where position i of one belongs to position i of
 * the other. Nothing is hashed: a lookup compares the keys one after another, so its cost grows
 * with the number of entries. New entries are appended, which keeps them in insertion order.
 */
#include "realtime/common/src/Hashtable.h"

namespace Realtime
{
	namespace Common
	{
		Hashtable::Hashtable(void)
			: mKeys(0u, 10u)
			, mValues(0u, 10u)
		{
		}

		Hashtable::Hashtable(const Hashtable& toCopy)
			: mKeys(toCopy.mKeys)
			, mValues(toCopy.mValues)
		{
		}

		Hashtable::~Hashtable(void)
		{
		}

		Hashtable& Hashtable::operator=(const Hashtable& toCopy)
		{
			mKeys = toCopy.mKeys;
			mValues = toCopy.mValues;
			return *this;
		}

		int Hashtable::indexOf(const Object& key) const
		{
			for(unsigned int i = 0; i < mKeys.getSize(); ++i)
				if(mKeys[i].equals(key))
					return static_cast<int>(i);
			return -1;
		}

		void Hashtable::put(const Object& key, const Object& value)
		{
			// A key of the null type is dropped without any report to the caller.
			if(key.getType() == TypeCode::NULL_VALUE)
				return;
			const int index = indexOf(key);
			if(index >= 0)
			{
				// Replacing in place keeps the entry's position and keeps keys unique, which
				// operator== depends on.
				mKeys[static_cast<unsigned int>(index)] = key;
				mValues[static_cast<unsigned int>(index)] = value;
			}
			else
			{
				mKeys.addElement(key);
				mValues.addElement(value);
			}
		}

		const Object* Hashtable::getValue(const Object& key) const
		{
			const int index = indexOf(key);
			return index >= 0 ? &mValues[static_cast<unsigned int>(index)] : nullptr;
		}

		bool Hashtable::contains(const Object& key) const
		{
			return indexOf(key) >= 0;
		}

		void Hashtable::putAll(const Hashtable& other)
		{
			// Putting a table into itself would change nothing, and would pass put references into
			// the very vectors it writes to.
			if(&other == this)
				return;
			for(unsigned int i = 0; i < other.mKeys.getSize(); ++i)
				put(other.mKeys[i], other.mValues[i]);
		}

		unsigned int Hashtable::getSize(void) const
		{
			return mKeys.getSize();
		}

		const JVector<Object>& Hashtable::getKeys(void) const
		{
			return mKeys;
		}

		// Takes a position below getSize(), not a key.
		const Object& Hashtable::operator[](unsigned int index) const
		{
			return mValues[index];
		}

		// Order does not matter: a=1, b=2 equals b=2, a=1. With equal sizes and unique keys,
		// checking one direction is enough.
		bool Hashtable::operator==(const Hashtable& other) const
		{
			if(getSize() != other.getSize())
				return false;
			for(unsigned int i = 0; i < mKeys.getSize(); ++i)
			{
				const Object* theirs = other.getValue(mKeys[i]);
				if(!theirs || !mValues[i].equals(*theirs))
					return false;
			}
			return true;
		}

		bool Hashtable::operator!=(const Hashtable& other) const
		{
			return !(*this == other);
		}

		JString& Hashtable::appendText(JString& out, bool withTypes) const
		{
			out += L"{";
			for(unsigned int i = 0; i < mKeys.getSize(); ++i)
			{
				if(i)
					out += L", ";
				mKeys[i].appendText(out, withTypes);
				out += L"=";
				mValues[i].appendText(out, withTypes);
			}
			return out += L"}";
		}
	}
}
