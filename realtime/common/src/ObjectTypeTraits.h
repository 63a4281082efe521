/*
 * Maps a C++ type at compile time to the type code and array depth that an Object stores for it.
 * Element types have explicit entries of depth 0, while the const and pointer forms recurse until
 * they reach one of those. The primary template is only declared, so using the traits of an
 * unlisted type fails to compile.
 */
#pragma once

#include "realtime/common/src/TypeCode.h"

#include <cstdint>
#include <type_traits>

namespace Realtime
{
	namespace Common
	{
		// Names are enough here, since the traits never need the size or members of these classes.
		class JString;
		class Hashtable;
		class Object;
		class DictionaryBase;
		template<typename K, typename V> class Dictionary;

		// Type code and array dimensions of a C++ type held in an Object: a
		// pointer to E is an array of one more dimension than E.
		template<typename T> struct ObjectTypeTraits;

		template<> struct ObjectTypeTraits<nByte> { static const nByte code = TypeCode::BYTE; static const unsigned int dimensions = 0; };
		template<> struct ObjectTypeTraits<short> { static const nByte code = TypeCode::SHORT; static const unsigned int dimensions = 0; };
		template<> struct ObjectTypeTraits<int> { static const nByte code = TypeCode::INTEGER; static const unsigned int dimensions = 0; };
		// TypeCode::plainSize counts 8 bytes for LONG, so this entry relies on a platform whose
		// long is 64 bits wide.
		template<> struct ObjectTypeTraits<long> { static const nByte code = TypeCode::LONG; static const unsigned int dimensions = 0; };
		template<> struct ObjectTypeTraits<long long> { static const nByte code = TypeCode::LONG; static const unsigned int dimensions = 0; };
		template<> struct ObjectTypeTraits<float> { static const nByte code = TypeCode::FLOAT; static const unsigned int dimensions = 0; };
		template<> struct ObjectTypeTraits<double> { static const nByte code = TypeCode::DOUBLE; static const unsigned int dimensions = 0; };
		template<> struct ObjectTypeTraits<bool> { static const nByte code = TypeCode::BOOLEAN; static const unsigned int dimensions = 0; };
		template<> struct ObjectTypeTraits<JString> { static const nByte code = TypeCode::STRING; static const unsigned int dimensions = 0; };
		template<> struct ObjectTypeTraits<Hashtable> { static const nByte code = TypeCode::HASHTABLE; static const unsigned int dimensions = 0; };
		template<> struct ObjectTypeTraits<DictionaryBase> { static const nByte code = TypeCode::DICTIONARY; static const unsigned int dimensions = 0; };
		// K and V leave no trace in the code: Dictionary types with different arguments share
		// DICTIONARY.
		template<typename K, typename V> struct ObjectTypeTraits<Dictionary<K, V>> { static const nByte code = TypeCode::DICTIONARY; static const unsigned int dimensions = 0; };
		template<> struct ObjectTypeTraits<Object> { static const nByte code = TypeCode::OBJECT; static const unsigned int dimensions = 0; };
		// Lets const nByte* resolve: the pointer form strips the pointer, this one the const,
		// giving BYTE with 1 dimension.
		template<typename E> struct ObjectTypeTraits<const E> : ObjectTypeTraits<E> {};
		// Each pointer level adds one dimension and keeps the element's code, so short** gives
		// SHORT with 2 dimensions.
		template<typename E> struct ObjectTypeTraits<E*>
		{
			static const nByte code = ObjectTypeTraits<E>::code;
			static const unsigned int dimensions = ObjectTypeTraits<E>::dimensions + 1;
		};
	}
}
