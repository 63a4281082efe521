/*
 * Pins down how the library's hash tables, typed dictionaries and vectors store, compare, copy and
 * print their contents. Most checks read a container back through asText(), so insertion order,
 * quoting and type prefixes are part of what the tests fix. The copy tests take poolCellsInUse()
 * before an inner block and compare it after the block closes, once the destructors have run. The
 * index tests capture the log to prove that a bad index is reported and leaves the elements alone.
 */
#include "realtime/common/src/Dictionary.h"
#include "realtime/common/src/DictionaryBase.h"
#include "realtime/common/src/Hashtable.h"
#include "realtime/common/src/JString.h"
#include "realtime/common/src/JVector.h"
#include "realtime/common/src/KeyObject.h"
#include "realtime/common/src/ValueObject.h"

#include "tests/realtime/common/LogCapture.h"
#include "tests/realtime/common/PoolUsage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace Realtime::Common;

namespace
{
	// Builds the string from pointer and length, so the comparison covers exactly length()
	// characters and does not depend on a terminator.
	std::wstring w(const JString& s)
	{
		return std::wstring(s.cstr(), s.length());
	}
}

// Equality ignores the order of entries, while the text form follows the order of insertion, so
// two equal tables can print differently.
TEST(HashtableTest, OrderAndEquality)
{
	Hashtable first;
	first.put(ValueObject<int>(1), ValueObject<bool>(true));
	first.put(ValueObject<int>(2), ValueObject<bool>(false));
	Hashtable second;
	// Plain values must end up as the same entries as the ValueObject wrappers used for the first
	// table.
	second.put(2, false);
	second.put(1, true);
	EXPECT_TRUE(first == second);
	EXPECT_EQ(L"{1=true, 2=false}", w(first.asText()));
	EXPECT_EQ(L"{2=false, 1=true}", w(second.asText()));
	second.put(3, true);
	EXPECT_TRUE(first != second);

	Hashtable single;
	single.put(1, true);
	// With true, asText() puts the type before each key and value; without it int 1 and short 1
	// would print alike.
	EXPECT_EQ(L"{(int)1=(bool)true}", w(single.asText(true)));
	EXPECT_EQ(L"{1=true}", w(single.asText()));

	// keys of another type are other keys
	single.put(static_cast<short>(1), false);
	EXPECT_EQ(2u, single.getSize());
	EXPECT_EQ(L"{(int)1=(bool)true, (short)1=(bool)false}", w(single.asText(true)));
}

// A repeated key keeps its first place and takes the new value, even one of another type: "a" goes
// from int 1 to a string and still prints before "b".
TEST(HashtableTest, PutReplacesInPlaceAndIgnoresNullKeys)
{
	Hashtable table;
	table.put(JString(L"a"), 1);
	table.put(JString(L"b"), 2);
	table.put(JString(L"a"), JString(L"new"));
	ASSERT_EQ(2u, table.getSize());
	EXPECT_EQ(L"{\"a\"=\"new\", \"b\"=2}", w(table.asText()));
	EXPECT_TRUE(table.getKeys()[0].equals(ValueObject<JString>(JString(L"a"))));
	// The subscript is a position, not a key: place 0 holds the value of "a".
	EXPECT_EQ(L"\"new\"", w(table[0].asText()));

	// An Object without data is no usable key; the put is dropped quietly and the size stays 2.
	table.put(Object(), ValueObject<int>(9));
	EXPECT_EQ(2u, table.getSize());

	ASSERT_NE(nullptr, table.getValue(JString(L"b")));
	EXPECT_EQ(L"2", w(table.getValue(JString(L"b"))->asText()));
	// A missing key gives a null pointer, so callers must test the result before using it.
	EXPECT_EQ(nullptr, table.getValue(JString(L"c")));
	EXPECT_TRUE(table.contains(KeyObject<JString>(JString(L"a"))));
	EXPECT_FALSE(table.contains(JString(L"c")));

	Hashtable more;
	more.put(JString(L"c"), 3);
	more.put(JString(L"a"), 4);
	// "a" is overwritten in place and "c" is appended, which gives a=4, b=2, c=3.
	table.putAll(more);
	EXPECT_EQ(L"{\"a\"=4, \"b\"=2, \"c\"=3}", w(table.asText()));
	// Here source and target are the same table; each key is already present, so nothing may be
	// added while it is being read.
	table.putAll(table);
	EXPECT_EQ(3u, table.getSize());

	// NaN keys never match, so each put adds an entry
	table.put(std::numeric_limits<double>::quiet_NaN(), 1);
	table.put(std::numeric_limits<double>::quiet_NaN(), 2);
	// The three entries from before plus the two NaN puts make five.
	EXPECT_EQ(5u, table.getSize());
}

// One null value is enough to make a table unequal even to its own copy, so the copy is checked
// through its text instead of ==.
TEST(HashtableTest, NullValuesAreNeverEqual)
{
	Hashtable table;
	table.put(1, Object());
	const Hashtable copy(table);
	EXPECT_FALSE(table == copy);
	EXPECT_EQ(L"{1=NULL}", w(copy.asText()));
}

TEST(HashtableTest, CopiesAreIndependent)
{
	const std::size_t before = poolCellsInUse();
	{
		Hashtable* original = new Hashtable;
		// The + binds tighter than +=, so the number is appended to the joined temporary: key 59
		// gets "v59".
		for(int i = 0; i < 60; ++i)
			original->put(i, JString(L"v") + JString(L"") += i);
		Hashtable copy(*original);
		Hashtable assigned;
		// Gives the target an entry of its own under key 0, which the assignment has to discard
		// for the final comparison to hold.
		assigned.put(0, 0);
		assigned = *original;
		// The source goes before the copies are read, so storage shared with it would show up
		// here.
		delete original;
		EXPECT_EQ(60u, copy.getSize());
		EXPECT_EQ(L"\"v59\"", w(copy.getValue(59)->asText()));
		EXPECT_TRUE(copy == assigned);
	}
	EXPECT_EQ(before, poolCellsInUse());
}

TEST(DictionaryTest, TypeTexts)
{
	EXPECT_EQ(L"(Dictionary<JString, Object>)", w(Dictionary<JString, Object>().typeNameText()));
	EXPECT_EQ(L"(Dictionary<uchar, Dictionary<int, int*>>)", w(Dictionary<nByte, Dictionary<int, int*>>().typeNameText()));
	EXPECT_EQ(L"(Dictionary<Object, Object>)", w(Dictionary<Object, Object>().typeNameText()));
	EXPECT_EQ(L"(Dictionary<uchar, Object>)", w(Dictionary<nByte, Object>().typeNameText()));
	EXPECT_EQ(L"(Dictionary<short, JString**>)", w(Dictionary<short, JString**>().typeNameText()));

	// The arrays hold one element per nesting level. Level 0 maps LONG to a dictionary, level 1
	// maps BOOLEAN to Object with one array dimension, which prints as the star in Object*.
	const nByte keys[] = {TypeCode::LONG, TypeCode::BOOLEAN};
	const nByte values[] = {TypeCode::DICTIONARY, TypeCode::OBJECT};
	const unsigned int dimensions[] = {0, 1};
	const DictionaryBase bare(keys, values, dimensions);
	EXPECT_EQ(L"(Dictionary<longlong, Dictionary<bool, Object*>>)", w(bare.typeNameText()));
	ASSERT_NE(nullptr, bare.getTypeInfo());
	EXPECT_EQ(2u, bare.getTypeInfo()->getLevels());
	EXPECT_EQ(L"longlong, Dictionary<bool, Object*>", w(bare.getTypeInfo()->asText()));
	// Without type information only the bare word is printed.
	EXPECT_EQ(L"(Dictionary)", w(DictionaryBase().typeNameText()));

	const nByte odd[] = {'q'};
	const nByte oddValues[] = {TypeCode::NULL_VALUE};
	const unsigned int none[] = {0};
	EXPECT_EQ(L"(Dictionary<unknown type, NULL>)", w(DictionaryBase(odd, oddValues, none).typeNameText()));
}

TEST(DictionaryTest, EntriesAndTextForms)
{
	Dictionary<JString, Object> dictionary;
	dictionary.put(L"a", ValueObject<int>(5));
	Hashtable inner;
	inner.put(1, true);
	dictionary.put(L"h", ValueObject<Hashtable>(inner));
	EXPECT_EQ(2u, dictionary.getSize());
	// entries carry no type texts; values nested inside them still do
	EXPECT_EQ(L"{\"a\"=5, \"h\"={(int)1=(bool)true}}", w(dictionary.asText(true)));
	EXPECT_EQ(L"{\"a\"=5, \"h\"={1=true}}", w(dictionary.asText()));
	EXPECT_EQ(L"(Dictionary<JString, Object>){\"a\"=5, \"h\"={(int)1=(bool)true}}", w(ValueObject<Dictionary<JString, Object>>(dictionary).asText(true)));

	ASSERT_NE(nullptr, dictionary.getValue(L"a"));
	EXPECT_EQ(L"5", w(dictionary.getValue(L"a")->asText()));
	EXPECT_EQ(nullptr, dictionary.getValue(L"b"));
	EXPECT_TRUE(dictionary.contains(L"h"));

	Dictionary<nByte, int> typed;
	typed.put(1, 10);
	typed.put(2, 20);
	ASSERT_NE(nullptr, typed.getValue(2));
	// A typed dictionary hands out a pointer to the int itself, not to an Object wrapping it.
	EXPECT_EQ(20, *typed.getValue(2));
	EXPECT_EQ(L"{1=10, 2=20}", w(typed.asText(true)));

	Dictionary<nByte, Dictionary<int, int*>> nested;
	Dictionary<int, int*> leaf;
	int numbers[] = {1, 2};
	// A pointer value carries no length, so the element count is passed along with it.
	leaf.put(7, numbers, 2);
	nested.put(3, leaf);
	ASSERT_NE(nullptr, nested.getValue(3));
	EXPECT_EQ(L"{7=[1, 2]}", w(nested.getValue(3)->asText()));
	EXPECT_EQ(L"(Dictionary<uchar, Dictionary<int, int*>>){3={7=[1, 2]}}", w(ValueObject<Dictionary<nByte, Dictionary<int, int*>>>(nested).asText(true)));
}

// A DictionaryBase described by type codes at run time and a Dictionary with the same template
// types must compare equal in both directions.
TEST(DictionaryTest, AssignCopyAndEquality)
{
	const std::size_t before = poolCellsInUse();
	{
		const nByte keys[] = {TypeCode::BYTE};
		const nByte values[] = {TypeCode::OBJECT};
		const unsigned int dimensions[] = {0};
		DictionaryBase bare(keys, values, dimensions);
		bare.getHashtable().put(ValueObject<nByte>(1), ValueObject<int>(2));

		Dictionary<nByte, Object> parameters;
		parameters.put(1, ValueObject<int>(2));
		EXPECT_TRUE(parameters.equals(bare));
		EXPECT_TRUE(bare == parameters);

		DictionaryBase copy(bare);
		EXPECT_EQ(L"(Dictionary<uchar, Object>)", w(copy.typeNameText()));
		DictionaryBase assigned;
		assigned = bare;
		// Self-assignment has to keep both the type description and the entries, which the next
		// two checks read.
		assigned = assigned;
		EXPECT_EQ(L"(Dictionary<uchar, Object>)", w(assigned.typeNameText()));
		EXPECT_TRUE(assigned == parameters);

		parameters.put(2, ValueObject<int>(3));
		EXPECT_FALSE(parameters.equals(bare));

		// the copy of a dictionary value keeps its class
		const ValueObject<Dictionary<nByte, Object>> value(parameters);
		const Object copied(value);
		const DictionaryBase* held = static_cast<const DictionaryBase*>(copied.getData());
		// The dynamic_cast looks at the real class of the held object; a copy made as a plain
		// DictionaryBase would give null here.
		EXPECT_NE(nullptr, (dynamic_cast<const Dictionary<nByte, Object>*>(held)));
		EXPECT_TRUE(copied.equals(value));
	}
	EXPECT_EQ(before, poolCellsInUse());
}

// Growth happens only when an element does not fit, and by the increment: 40 elements fill the
// vector, the 41st takes it to 50 and the 51st to 60.
TEST(JVectorTest, GrowsByItsIncrement)
{
	JVector<int> numbers;
	EXPECT_EQ(40u, numbers.getCapacity());
	EXPECT_EQ(10u, numbers.getIncrement());
	for(int i = 0; i < 40; ++i)
		numbers.addElement(i);
	EXPECT_EQ(40u, numbers.getCapacity());
	numbers.addElement(40);
	EXPECT_EQ(50u, numbers.getCapacity());
	for(int i = 41; i < 51; ++i)
		numbers.addElement(i);
	EXPECT_EQ(60u, numbers.getCapacity());
	EXPECT_EQ(51u, numbers.getSize());
	for(int i = 0; i < 51; ++i)
		EXPECT_EQ(i, numbers[i]);

	// adding one of its own elements while growing
	JVector<JString> strings(1, 1);
	strings.addElement(L"x");
	// The argument refers into the storage that has to be replaced, since the capacity is 1, so it
	// must stay readable until it has been copied.
	strings.addElement(strings[0]);
	EXPECT_EQ(L"[\"x\", \"x\"]", w(strings.asText()));

	// With capacity and increment both 0, adding the increment would make no room, yet two
	// elements must still fit.
	JVector<int> stuck(0u, 0u);
	stuck.addElement(1);
	stuck.addElement(2);
	EXPECT_EQ(2u, stuck.getSize());
}

TEST(JVectorTest, IndexOutOfBoundsIsReportedAndStaysOutside)
{
	LogCapture log;
	JVector<int> numbers;
	numbers.addElement(1);
	numbers.addElement(2);
	EXPECT_TRUE(numbers.verifyIndex(1));
	EXPECT_TRUE(log.lines.empty());
	EXPECT_FALSE(numbers.verifyIndex(2));
	// The expected entry contains a literal source line number, so moving the reporting code in
	// JVector means updating it here.
	EXPECT_TRUE(log.saw({L"ERROR", L"JVector", L"verifyIndex()", L"line:   566", L"JVector: Index Out Of Bounds"}));
	// The cast turns -1 into the largest unsigned int, which is out of range like any other index
	// past the end.
	EXPECT_FALSE(numbers.verifyIndex(static_cast<unsigned int>(-1)));
	// The write must not reach the elements, and a later read at another bad index still gives 0,
	// not the 99.
	numbers[2] = 99;
	EXPECT_EQ(0, numbers[5]);
	EXPECT_EQ(2u, numbers.getSize());
	EXPECT_EQ(L"[1, 2]", w(numbers.asText()));
}

TEST(JVectorTest, CopiesArraysAndTexts)
{
	JString names[50];
	for(int i = 0; i < 50; ++i)
		names[i] = i;
	// More elements than the default capacity of 40 make the capacity equal to the count, while
	// the two-element vector below keeps 40.
	const JVector<JString> many(names, 50);
	EXPECT_EQ(50u, many.getSize());
	EXPECT_EQ(50u, many.getCapacity());
	EXPECT_TRUE(many[49] == JString(L"49"));
	const JVector<JString> few(names, 2);
	EXPECT_EQ(40u, few.getCapacity());
	EXPECT_EQ(L"[\"0\", \"1\"]", w(few.asText(true)));

	JVector<nByte> bytes;
	bytes.addElement(1);
	bytes.addElement(200);
	EXPECT_EQ(L"[1, 200]", w(bytes.asText()));
	JVector<int> ints;
	ints.addElement(-1);
	EXPECT_EQ(L"[-1]", w(ints.asText()));
	JString target(L"t");
	JVector<const JString*> pointers;
	pointers.addElement(&target);
	pointers.addElement(nullptr);
	// Pointers print what they point to, and a null pointer prints as NULL.
	EXPECT_EQ(L"[\"t\", NULL]", w(pointers.asText()));
	JVector<Object> objects;
	objects.addElement(ValueObject<int>(3));
	EXPECT_EQ(L"[3]", w(objects.asText(true)));

	JVector<JString> assigned(1, 1);
	assigned.addElement(L"old");
	assigned = many;
	EXPECT_EQ(50u, assigned.getSize());
	EXPECT_EQ(50u, assigned.getCapacity());
	assigned = assigned;
	EXPECT_EQ(50u, assigned.getSize());
	const JVector<JString> copy(few);
	// A copy takes over the capacity of its source, not just room for its two elements.
	EXPECT_EQ(40u, copy.getCapacity());
	EXPECT_EQ(2u, copy.getSize());
}

TEST(JVectorTest, InsertAndRemove)
{
	JVector<JString> list(2, 1);
	list.addElement(L"b");
	list.insertElementAt(L"a", 0);
	// Index 2 equals the size here, which is allowed and appends; the next insert at 2 then pushes
	// "d" back to place 3.
	list.insertElementAt(L"d", 2);
	list.insertElementAt(L"c", 2);
	EXPECT_EQ(L"[\"a\", \"b\", \"c\", \"d\"]", w(list.asText()));
	list.removeElementAt(0);
	// After the first removal the list is b, c, d, so index 2 now means "d".
	list.removeElementAt(2);
	EXPECT_EQ(L"[\"b\", \"c\"]", w(list.asText()));
	{
		LogCapture log;
		// Removal needs an index below the size, and insertion one no greater than it. With two
		// elements both calls are refused, each with one log line, and the list stays as it was.
		list.removeElementAt(2);
		list.insertElementAt(L"z", 5);
		EXPECT_EQ(2u, log.lines.size());
	}
	EXPECT_EQ(2u, list.getSize());
	list.removeAllElements();
	EXPECT_EQ(0u, list.getSize());
	EXPECT_EQ(L"[]", w(list.asText()));
}
