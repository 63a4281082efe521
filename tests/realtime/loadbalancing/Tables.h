/*
 * Builds a Hashtable from a braced list of pairs, with str for string keys or values and byteKey
 * for nByte keys.
 */
#pragma once

// Short ways to write the property tables the tests send and expect.

#include "realtime/common/src/Hashtable.h"
#include "realtime/common/src/KeyObject.h"
#include "realtime/common/src/ValueObject.h"

#include <initializer_list>
#include <utility>

namespace lbtest
{
	// Both halves of a pair are plain Objects, which lets one list mix keys and values of
	// different types.
	inline Realtime::Common::Hashtable table(std::initializer_list<std::pair<Realtime::Common::Object, Realtime::Common::Object>> entries)
	{
		Realtime::Common::Hashtable t;
		for(const auto& e : entries)
			t.put(e.first, e.second);
		return t;
	}

	inline Realtime::Common::ValueObject<Realtime::Common::JString> str(const wchar_t* s)
	{
		return Realtime::Common::ValueObject<Realtime::Common::JString>(Realtime::Common::JString(s));
	}

	inline Realtime::Common::KeyObject<Realtime::Common::nByte> byteKey(Realtime::Common::nByte k)
	{
		return Realtime::Common::KeyObject<Realtime::Common::nByte>(k);
	}
}
