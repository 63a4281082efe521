#pragma once

#include "realtime/common/src/Base.h"
#include "realtime/common/src/JVector.h"
#include "realtime/common/src/KeyObject.h"
#include "realtime/common/src/Object.h"
#include "realtime/common/src/ValueObject.h"

#include <type_traits>

namespace Realtime
{
	namespace Common
	{
		namespace Helpers
		{
			class KeyIndex;
		}

		// Insertion-ordered table of Object keys and values. Keys are unique
		// under Object equality; lookups scan the keys from the first. An empty
		// table holds no storage: received messages carry many of them.
		class Hashtable : public Base
		{
		public:
			Hashtable(void);
			Hashtable(const Hashtable& toCopy);
			~Hashtable(void) override;
			Hashtable& operator=(const Hashtable& toCopy);

			// a null key is ignored; an equal key keeps its place and takes the
			// new key and value
			void put(const Object& key, const Object& value);
			// typed keys and values are wrapped into Objects first
			template<typename K, typename V>
			void put(const K& key, const V& value)
			{
				put(static_cast<const Object&>(asKey(key)), static_cast<const Object&>(asValue(value)));
			}

			// the stored value of an equal key, or null
			const Object* getValue(const Object& key) const;
			template<typename K>
			const Object* getValue(const K& key) const
			{
				return getValue(static_cast<const Object&>(asKey(key)));
			}

			bool contains(const Object& key) const;
			template<typename K>
			bool contains(const K& key) const
			{
				return contains(static_cast<const Object&>(asKey(key)));
			}

			void putAll(const Hashtable& other);
			unsigned int getSize(void) const;
			const JVector<Object>& getKeys(void) const;
			// the value at an index of the key order
			const Object& operator[](unsigned int index) const;

			// same entries, in any order
			bool operator==(const Hashtable& other) const;
			bool operator!=(const Hashtable& other) const;

			JString& appendText(JString& out, bool withTypes = false) const override;
		private:
			// fills tables read from the wire without scanning the keys
			friend class Helpers::KeyIndex;

			template<typename K>
			static decltype(auto) asKey(const K& key)
			{
				if constexpr(std::is_base_of_v<Object, K>)
					return static_cast<const Object&>(key);
				else
					return KeyObject<K>(key);
			}

			template<typename V>
			static decltype(auto) asValue(const V& value)
			{
				if constexpr(std::is_base_of_v<Object, V>)
					return static_cast<const Object&>(value);
				else
					return ValueObject<V>(value);
			}

			int indexOf(const Object& key) const;

			JVector<Object> mKeys;
			JVector<Object> mValues;
		};
	}
}
