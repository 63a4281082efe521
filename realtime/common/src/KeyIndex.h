#pragma once

#include <cstdint>
#include <map>

namespace Realtime
{
	namespace Common
	{
		class Hashtable;
		class Object;

		namespace Helpers
		{
			// Fills a table the way Hashtable::put does, but finds an equal key
			// through an index by hash once the table outgrows a short scan, so
			// that a received table of n distinct keys costs n log n, not n squared.
			// The table must not change other than through this index while it lives.
			class KeyIndex
			{
			public:
				// tables up to this size are scanned
				static const unsigned int SCAN_LIMIT = 16;

				explicit KeyIndex(Hashtable& table);

				// room for n entries, taken before they arrive
				bool reserve(unsigned int n);

				// a null key is ignored; an equal key keeps its place and takes the
				// new key and value
				void put(const Object& key, const Object& value);

				// equal values hash alike
				static std::uint64_t hash(const Object& value);
			private:
				void append(const Object& key, const Object& value);

				Hashtable& mTable;
				// an ordered map: keys crafted to share buckets gain nothing, only
				// equal hashes share an entry range
				std::multimap<std::uint64_t, unsigned int> mPositions;
				bool mIndexed;
			};
		}
	}
}
