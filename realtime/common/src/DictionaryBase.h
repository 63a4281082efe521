#pragma once

#include "realtime/common/src/Base.h"
#include "realtime/common/src/Hashtable.h"
#include "realtime/common/src/TypeCode.h"

namespace Realtime
{
	namespace Common
	{
		// A key/value table with declared key and value types. The types are
		// described per level: level 0 is the dictionary itself, and while a
		// level's value type is a dictionary the next level describes those.
		class DictionaryBase : public Base
		{
		public:
			class TypeInfo : public Base
			{
			public:
				// as many levels as the value types say (1 + the leading dictionary types)
				TypeInfo(const nByte* keyTypes, const nByte* valueTypes, const unsigned int* valueDimensions);
				TypeInfo(const TypeInfo& toCopy);
				~TypeInfo(void) override;
				TypeInfo& operator=(const TypeInfo&) = delete;

				const nByte* getKeyTypes(void) const;
				const nByte* getValueTypes(void) const;
				const unsigned int* getValueDimensions(void) const;
				unsigned int getLevels(void) const;

				// the type text of level 0, for example "uchar, Object"
				JString& appendText(JString& out, bool withTypes = false) const override;
				static JString& appendLevelText(JString& out, const nByte* keyTypes, const nByte* valueTypes, const unsigned int* valueDimensions, unsigned int level);
				static unsigned int countLevels(const nByte* valueTypes);
			private:
				void copyFrom(const nByte* keyTypes, const nByte* valueTypes, const unsigned int* valueDimensions);

				nByte* mpKeyTypes;
				nByte* mpValueTypes;
				unsigned int* mpValueDimensions;
			};

			DictionaryBase(void);
			DictionaryBase(const nByte* keyTypes, const nByte* valueTypes, const unsigned int* valueDimensions);
			DictionaryBase(const DictionaryBase& toCopy);
			~DictionaryBase(void) override;
			DictionaryBase& operator=(const DictionaryBase& toCopy);

			// "(Dictionary<" + type text + ">)"
			JString typeNameText(void) const override;
			// entries without type texts of their own: the dictionary's type text describes them
			JString& appendText(JString& out, bool withTypes = false) const override;
			virtual const nByte* getKeyTypes(void) const;
			virtual const nByte* getValueTypes(void) const;
			virtual const unsigned int* getValueDimensions(void) const;
			virtual DictionaryBase& assign(const DictionaryBase& toCopy);
			virtual bool equals(const DictionaryBase& other) const;
			// a counted array of n dictionaries of this class, each assigned from
			// the corresponding one of the n that start at this one
			virtual DictionaryBase* copyArray(unsigned int n) const;

			bool operator==(const DictionaryBase& other) const;
			bool operator!=(const DictionaryBase& other) const;

			unsigned int getSize(void) const;
			const Hashtable& getHashtable(void) const;
			Hashtable& getHashtable(void);
			const TypeInfo* getTypeInfo(void) const;
		protected:
			Hashtable mHashtable;
			TypeInfo* mpTypeInfo;
		};
	}
}
