/*
 * Puts compile-time key and value types on top of the untyped table kept by the base class. The
 * template parameters are unrolled into arrays with one entry per nesting level, and the
 * overridden type getters return these instead of a run-time description. Keys and values are
 * wrapped as Objects on their way into the table, and getValue compares the stored type and
 * dimensions with those of V before it hands out a typed pointer.
 */
#pragma once

#include "realtime/common/src/DictionaryBase.h"
#include "realtime/common/src/KeyObject.h"
#include "realtime/common/src/MemoryManagement.h"
#include "realtime/common/src/ObjectTypeTraits.h"
#include "realtime/common/src/ValueObject.h"

#include <array>
#include <type_traits>

namespace Realtime
{
	namespace Common
	{
		// Declared ahead so that Nested can be specialised for it before the class itself is
		// defined.
		template<typename K, typename V> class Dictionary;

		namespace DictionaryTypes
		{
			template<typename T> struct Strip { typedef std::remove_cv_t<T> type; };
			// Peels one pointer per step, so an array of dictionaries still leads to the
			// description of its element type.
			template<typename T> struct Strip<T*> { typedef typename Strip<T>::type type; };

			// the type description of the dictionaries nested as values, if any
			template<typename T> struct Nested { static const unsigned int levels = 0; };

			// Levels and Nested recurse into each other until a value type is no dictionary. For K
			// = int and V = Dictionary<short, float>*, Strip removes the pointer, Inner::levels is
			// 1 and count is 2.
			template<typename K, typename V>
			struct Levels
			{
				typedef Nested<typename Strip<V>::type> Inner;
				static const unsigned int count = 1 + Inner::levels;

				static constexpr std::array<nByte, count> keyTypes(void)
				{
					std::array<nByte, count> types{};
					types[0] = ObjectTypeTraits<K>::code;
					// The primary Nested has no Types member, so this branch must be discarded at
					// compile time when count is 1. Level i here is level i - 1 of the nested
					// dictionary.
					if constexpr(count > 1)
						for(unsigned int i = 1; i < count; ++i)
							types[i] = Inner::Types::keyTypes()[i - 1];
					return types;
				}

				static constexpr std::array<nByte, count> valueTypes(void)
				{
					std::array<nByte, count> types{};
					types[0] = ObjectTypeTraits<V>::code;
					if constexpr(count > 1)
						for(unsigned int i = 1; i < count; ++i)
							types[i] = Inner::Types::valueTypes()[i - 1];
					return types;
				}

				static constexpr std::array<unsigned int, count> valueDimensions(void)
				{
					std::array<unsigned int, count> dimensions{};
					dimensions[0] = ObjectTypeTraits<V>::dimensions;
					if constexpr(count > 1)
						for(unsigned int i = 1; i < count; ++i)
							dimensions[i] = Inner::Types::valueDimensions()[i - 1];
					return dimensions;
				}
			};

			template<typename K, typename V> struct Nested<Dictionary<K, V>>
			{
				typedef Levels<K, V> Types;
				static const unsigned int levels = Types::count;
			};
		}

		// A dictionary whose key and value types are those of K and V (Object
		// for any type); values of V are held as Objects in the table.
		template<typename K, typename V>
		class Dictionary : public DictionaryBase
		{
		public:
			// Leaves mpTypeInfo null, since the types come from the static arrays below.
			Dictionary(void)
			{
			}

			Dictionary(const Dictionary& toCopy)
				: DictionaryBase(toCopy)
			{
			}

			~Dictionary(void) override
			{
			}

			Dictionary& operator=(const Dictionary& toCopy)
			{
				assign(toCopy);
				return *this;
			}

			// Temporaries made by asKey and asValue live until the end of the full expression, so
			// the references stay valid throughout the call. A key of the null type is ignored,
			// and an equal key has its value replaced.
			void put(const K& key, const V& value) requires (!std::is_pointer_v<V>)
			{
				mHashtable.put(static_cast<const Object&>(asKey(key)), static_cast<const Object&>(asValue(value)));
			}

			// an array value of size elements
			void put(const K& key, V value, short size) requires std::is_pointer_v<V>
			{
				mHashtable.put(static_cast<const Object&>(asKey(key)), ValueObject<V>(value, size));
			}

			// the stored value, or null when the key is missing or holds another type
			const Object* getValueObject(const K& key) const
			{
				// The type is not compared here, getValue does that. The pointer refers to the
				// table's own element and must not be used after the dictionary is gone.
				return mHashtable.getValue(static_cast<const Object&>(asKey(key)));
			}

			const V* getValue(const K& key) const
			{
				const Object* value = getValueObject(key);
				if constexpr(std::is_same_v<V, Object>)
					return value;
				else
				{
					if(!value || value->getType() != ObjectTypeTraits<V>::code || value->getDimensions() != ObjectTypeTraits<V>::dimensions)
						return nullptr;
					// The type code says only that the value is a dictionary, not which K and V it
					// has. The dynamic_cast settles that and gives null for a dictionary of
					// another class, including a plain DictionaryBase.
					if constexpr(std::is_base_of_v<DictionaryBase, V>)
						return dynamic_cast<const V*>(static_cast<const DictionaryBase*>(value->getData()));
					else
						return static_cast<const V*>(value->getDataAddress());
				}
			}

			bool contains(const K& key) const
			{
				return mHashtable.contains(static_cast<const Object&>(asKey(key)));
			}

			const nByte* getKeyTypes(void) const override
			{
				return mpKeyTypes.data();
			}

			const nByte* getValueTypes(void) const override
			{
				return mpValueTypes.data();
			}

			const unsigned int* getValueDimensions(void) const override
			{
				return mpValueDimensions.data();
			}

			DictionaryBase* copyArray(unsigned int n) const override
			{
				// arrays of dictionaries are walked at the base class's stride
				static_assert(sizeof(Dictionary) == sizeof(DictionaryBase));
				// The elements have to be of this class: the types are reached through its
				// overridden getters, and an array of the base class would have none.
				Dictionary* copy = MemoryManagement::allocateArray<Dictionary>(n);
				if(copy)
					for(unsigned int i = 0; i < n; ++i)
						copy[i].assign(this[i]);
				return copy;
			}
		private:
			typedef DictionaryTypes::Levels<K, V> Types;

			// With decltype(auto) an Object key is passed on by reference without a copy, while
			// any other key comes back as a new KeyObject by value.
			template<typename T>
			static decltype(auto) asKey(const T& key)
			{
				if constexpr(std::is_base_of_v<Object, T>)
					return static_cast<const Object&>(key);
				else
					return KeyObject<T>(key);
			}

			template<typename T>
			static decltype(auto) asValue(const T& value)
			{
				if constexpr(std::is_base_of_v<Object, T>)
					return static_cast<const Object&>(value);
				else
					return ValueObject<T>(value);
			}

			// Being static, these add nothing to the size of an instance, as copyArray requires,
			// and the pointers the getters return stay valid after the dictionary is destroyed.
			static constexpr std::array<nByte, Types::count> mpKeyTypes = Types::keyTypes();
			static constexpr std::array<nByte, Types::count> mpValueTypes = Types::valueTypes();
			static constexpr std::array<unsigned int, Types::count> mpValueDimensions = Types::valueDimensions();
		};
	}
}
