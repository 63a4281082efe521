/*
 * Tests Object, the value that carries a type code, a shape and a payload, together with its typed
 * forms ValueObject and KeyObject. Most tests build an Object from raw data, where a final true
 * copies the data and false takes it over, and then check its text, equality or independence from
 * the source. Text is the usual probe because it walks the whole payload, nested values included.
 * Some tests also rely on process-wide state: the common logger, the custom type registry and the
 * pool counts.
 */
#include "realtime/common/src/Dictionary.h"
#include "realtime/common/src/Hashtable.h"
#include "realtime/common/src/JString.h"
#include "realtime/common/src/JVector.h"
#include "realtime/common/src/KeyObject.h"
#include "realtime/common/src/MemoryManagement.h"
#include "realtime/common/src/Object.h"
#include "realtime/common/src/ObjectFactories.h"
#include "realtime/common/src/ValueObject.h"

#include "tests/realtime/common/LogCapture.h"
#include "tests/realtime/common/PointType.h"
#include "tests/realtime/common/PoolUsage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace Realtime::Common;

namespace
{
	std::wstring w(const JString& s)
	{
		return std::wstring(s.cstr(), s.length());
	}

	std::wstring text(const Object& o, bool withTypes = false)
	{
		return w(o.asText(withTypes));
	}

	// A matrix payload is an array of row pointers, not one flat block. The pointer and size
	// arrays here are locals, so the object must copy them, which the final true requests.
	Object intMatrix(const int (&rows)[2][2])
	{
		const int* pointers[2] = {rows[0], rows[1]};
		const short sizes[2] = {2, 2};
		return Object(pointers, TypeCode::INTEGER, 0, 2u, sizes, true);
	}

	Object stringMatrix(const JString (&rows)[2][2])
	{
		const JString* pointers[2] = {rows[0], rows[1]};
		const short sizes[2] = {2, 2};
		return Object(pointers, TypeCode::STRING, 0, 2u, sizes, true);
	}
}

TEST(ObjectTest, NullValue)
{
	const Object null;
	EXPECT_EQ(TypeCode::NULL_VALUE, null.getType());
	EXPECT_EQ(0u, null.getDimensions());
	// The sizes can be read even without dimensions; the first is then 0.
	EXPECT_EQ(0, null.getSizes()[0]);
	EXPECT_EQ(nullptr, null.getData());
	EXPECT_EQ(L"NULL", text(null));
	EXPECT_EQ(L"(NULL)NULL", text(null, true));
	// Null equals nothing, not even itself, so equality cannot detect it; getType() has to be
	// used.
	EXPECT_FALSE(null.equals(Object()));
	EXPECT_FALSE(null == null);
	EXPECT_TRUE(null.differs(null));
}

TEST(ObjectTest, TextForms)
{
	const int five = 5;
	const Object single(&five, TypeCode::INTEGER, 0, true);
	EXPECT_EQ(L"5", text(single));
	EXPECT_EQ(L"(int)5", text(single, true));

	const int pair[] = {1, 2};
	const Object row(pair, TypeCode::INTEGER, 0, static_cast<short>(2), true);
	EXPECT_EQ(L"[1, 2]", text(row));
	EXPECT_EQ(L"(int)[1, 2]", text(row, true));

	const int rows[2][2] = {{1, 2}, {3, 4}};
	// For plain element types the type is written once in front of the outer bracket, not again
	// for each row.
	EXPECT_EQ(L"(int)[[1, 2], [3, 4]]", text(intMatrix(rows), true));
	EXPECT_EQ(L"[[1, 2], [3, 4]]", text(intMatrix(rows)));

	const JString abc(L"abc");
	const Object string(&abc, TypeCode::STRING, 0, true);
	EXPECT_EQ(L"\"abc\"", text(string));
	EXPECT_EQ(L"(JString)\"abc\"", text(string, true));

	// nByte prints as a number rather than a character, the long long value does not fit in 32
	// bits, and floating-point values get six decimals.
	struct Plain { Object value; const wchar_t* typed; } plain[] = {
		{ValueObject<nByte>(200), L"(uchar)200"},
		{ValueObject<short>(-3), L"(short)-3"},
		{ValueObject<long long>(-4000000000LL), L"(longlong)-4000000000"},
		{ValueObject<float>(0.5f), L"(float)0.500000"},
		{ValueObject<double>(-2.25), L"(double)-2.250000"},
		{ValueObject<bool>(false), L"(bool)false"},
	};
	for(const Plain& p : plain)
		EXPECT_EQ(p.typed, text(p.value, true));

	const Object objects[] = {ValueObject<int>(5), Object()};
	const Object objectArray(objects, TypeCode::OBJECT, 0, static_cast<short>(2), true);
	// Elements of an Object array can differ in type, so each one adds its own prefix after the
	// array's.
	EXPECT_EQ(L"(Object)[(int)5, (NULL)NULL]", text(objectArray, true));
	EXPECT_EQ(L"[5, NULL]", text(objectArray));
}

TEST(ObjectTest, IncompleteInput)
{
	// an empty array without data is accepted, prints as [] and equals nothing
	const Object empty(nullptr, TypeCode::INTEGER, 0, static_cast<short>(0), true);
	EXPECT_EQ(TypeCode::INTEGER, empty.getType());
	EXPECT_EQ(1u, empty.getDimensions());
	EXPECT_EQ(0, empty.getSizes()[0]);
	EXPECT_EQ(nullptr, empty.getData());
	EXPECT_EQ(L"[]", text(empty));
	EXPECT_FALSE(empty.equals(empty));

	// missing data for a non-empty shape gives the null value
	const Object missing(nullptr, TypeCode::INTEGER, 0, static_cast<short>(3), true);
	EXPECT_EQ(TypeCode::NULL_VALUE, missing.getType());
	EXPECT_EQ(0u, missing.getDimensions());
	const Object missingSingle(nullptr, TypeCode::STRING, 0, true);
	EXPECT_EQ(TypeCode::NULL_VALUE, missingSingle.getType());
	const int data[] = {1};
	// A negative size gives the null value even though data is present.
	const Object negative(data, TypeCode::INTEGER, 0, static_cast<short>(-1), true);
	EXPECT_EQ(TypeCode::NULL_VALUE, negative.getType());
}

TEST(ObjectTest, Equality)
{
	const JString same[2][2] = {{L"a", L"b"}, {L"c", L"d"}};
	const JString differs[2][2] = {{L"a", L"b"}, {L"c", L"x"}};
	EXPECT_TRUE(stringMatrix(same).equals(stringMatrix(same)));
	EXPECT_FALSE(stringMatrix(same).equals(stringMatrix(differs)));

	// Numbers are compared by value, not by bytes: 0.0 and -0.0 differ in their sign bit yet are
	// equal, while a NaN with identical bits is not equal to itself. A memory comparison would get
	// both wrong.
	EXPECT_TRUE(ValueObject<float>(0.0f).equals(ValueObject<float>(-0.0f)));
	const ValueObject<double> nan(std::numeric_limits<double>::quiet_NaN());
	EXPECT_FALSE(nan.equals(nan));

	// same numbers, other kinds or shapes
	EXPECT_FALSE(ValueObject<int>(1).equals(ValueObject<short>(1)));
	const int one[] = {1};
	// One element in an array has one dimension and a single value has none, so the shapes differ
	// although the number is the same.
	EXPECT_FALSE(ValueObject<int>(1).equals(ValueObject<const int*>(one, 1)));
	const int rows[2][2] = {{1, 2}, {3, 4}};
	const int other[2][2] = {{1, 2}, {3, 5}};
	EXPECT_TRUE(intMatrix(rows) == intMatrix(rows));
	EXPECT_FALSE(intMatrix(rows) == intMatrix(other));

	// booleans compare and copy by truth value
	const unsigned char truthy[] = {0, 2};
	const bool normal[] = {false, true};
	const Object fromBytes(truthy, TypeCode::BOOLEAN, 0, static_cast<short>(2), true);
	EXPECT_TRUE(fromBytes.equals(ValueObject<const bool*>(normal, 2)));
	// The source byte 2 is stored as 1, so a copied boolean array holds only normalized values.
	EXPECT_EQ(1, static_cast<const unsigned char*>(fromBytes.getData())[1]);
	EXPECT_EQ(L"[false, true]", text(fromBytes));

	Hashtable a, b;
	a.put(ValueObject<int>(1), ValueObject<bool>(true));
	b.put(ValueObject<int>(1), ValueObject<bool>(true));
	// Two separately filled tables are equal through their contents; the extra key added below
	// breaks that.
	EXPECT_TRUE(ValueObject<Hashtable>(a).equals(ValueObject<Hashtable>(b)));
	b.put(ValueObject<int>(2), ValueObject<bool>(true));
	EXPECT_FALSE(ValueObject<Hashtable>(a).equals(ValueObject<Hashtable>(b)));
}

TEST(ObjectTest, CopiesAreDeepAndEverythingIsReleased)
{
	// Everything created below lives in the inner block, so its destructors have run before the
	// second count is taken.
	const std::size_t before = poolCellsInUse();
	{
		Hashtable inner;
		inner.put(ValueObject<JString>(JString(L"k")), ValueObject<int>(1));
		Object* original = new Object(ValueObject<Hashtable>(inner));
		const Object copy(*original);
		// The source is deleted before the copy is printed, so a copy that shared the nested table
		// would read released memory.
		delete original;
		EXPECT_EQ(L"{\"k\"=1}", text(copy));

		const JString strings[2][2] = {{L"a", L"b"}, {L"c", L"d"}};
		Object* matrix = new Object(stringMatrix(strings));
		Object assigned;
		assigned = *matrix;
		delete matrix;
		EXPECT_EQ(L"[[\"a\", \"b\"], [\"c\", \"d\"]]", text(assigned));
		// Self-assignment must not release the payload before it has been read.
		assigned = assigned;
		EXPECT_EQ(L"[[\"a\", \"b\"], [\"c\", \"d\"]]", text(assigned));

		Dictionary<JString, Object> dictionary;
		dictionary.put(L"x", ValueObject<int>(3));
		const Object dictionaries[] = {ValueObject<Dictionary<JString, Object>>(dictionary), ValueObject<JString>(JString(L"s"))};
		Object objects(dictionaries, TypeCode::OBJECT, 0, static_cast<short>(2), true);
		Object again(objects);
		// Replacing the source's array must leave the earlier copy untouched, down to the
		// dictionary inside it.
		objects = ValueObject<int>(0);
		EXPECT_EQ(L"[{\"x\"=3}, \"s\"]", text(again));

		// set from its own payload
		again.set(again.getData(), again.getType(), 0, again.getDimensions(), again.getSizes(), true);
		// The source pointer was the object's current payload, so the copy has to be complete
		// before the old payload is released.
		EXPECT_EQ(L"[{\"x\"=3}, \"s\"]", text(again));
	}
	EXPECT_EQ(before, poolCellsInUse());
}

TEST(ObjectTest, TakingOverAPayload)
{
	// The object takes this array over, so it has to come from the counted allocator and the test
	// must not release it itself.
	int* numbers = MemoryManagement::allocateArray<int>(2);
	numbers[0] = 7;
	numbers[1] = 8;
	const Object taken(numbers, TypeCode::INTEGER, 0, static_cast<short>(2), false);
	EXPECT_EQ(numbers, taken.getData());
	// For an array the data address is that of the pointer to the elements, hence the extra
	// dereference.
	EXPECT_EQ(numbers, *static_cast<int* const*>(taken.getDataAddress()));
	EXPECT_EQ(L"[7, 8]", text(taken));
	// a single number is copied inline even without copying
	const int nine = 9;
	const Object inlineValue(&nine, TypeCode::INTEGER, 0, false);
	// The number lives inside the object, so a local variable may be passed even with the copy
	// flag off.
	EXPECT_NE(static_cast<const void*>(&nine), inlineValue.getData());
	EXPECT_EQ(9, *static_cast<const int*>(inlineValue.getData()));
}

TEST(ObjectTest, UnsupportedTypeCodesAreReported)
{
	LogCapture log;
	const nByte one = 1;
	const Object unknown(&one, 'q', 0, true);
	EXPECT_EQ(nullptr, unknown.getData());
	EXPECT_EQ(L"Error: unsupported type", text(unknown, true));
	// All the pieces must occur in the same captured entry. The gap before 523 comes from the
	// logger's five-wide number column.
	EXPECT_TRUE(log.saw({L"ERROR", L"Object", L"payloadTypeToString()", L"line:   523", L"Error: unsupported type"}));

	nByte* bytes = MemoryManagement::allocateArray<nByte>(1);
	const Object taken(bytes, 'q', 0, static_cast<short>(1), false);
	// A payload that was taken over is kept despite its unknown type, so the brackets still appear
	// and the error stands in for the element.
	EXPECT_EQ(L"[Error: unsupported type]", text(taken));
	EXPECT_TRUE(log.saw({L"toStringHelper()", L"line:   597"}));
	EXPECT_FALSE(taken.equals(taken));
}

TEST(ObjectTest, UnregisteredCustomTypeIsReportedAndLeftEmpty)
{
	LogCapture log;
	TestTypes::Point point(1, 2);
	// Without a registration for 7 nothing can copy the point: the payload stays null, but the
	// object keeps its custom type number.
	const Object custom(&point, TypeCode::CUSTOM, 7, true);
	EXPECT_EQ(nullptr, custom.getData());
	EXPECT_EQ(7, custom.getCustomType());
	EXPECT_TRUE(log.saw({L"ERROR", L"CustomTypeBase", L"checkType()", L"line:   172", L"Custom type 7 is not registered!!!"}));
	EXPECT_FALSE(custom.equals(custom));
	EXPECT_FALSE(CustomTypeRegistry::checkType(7));
}

TEST(ObjectTest, RegisteredCustomType)
{
	// Declared first so that it outlives the objects below, which are copied, printed and compared
	// as custom type 9.
	TestTypes::RegisteredPoint registration(9);
	const TestTypes::Point points[] = {{1, 2}, {3, -4}};
	const Object custom(points, TypeCode::CUSTOM, 9, static_cast<short>(2), true);
	ASSERT_NE(nullptr, custom.getData());
	EXPECT_NE(static_cast<const void*>(points), custom.getData());
	EXPECT_EQ(9, custom.getCustomType());
	EXPECT_EQ(L"[<1,2>, <3,-4>]", text(custom));
	// Unlike plain numbers, custom elements repeat the type: once for the array and once for each
	// point.
	EXPECT_EQ(L"(Point)[(Point)<1,2>, (Point)<3,-4>]", text(custom, true));
	const Object copy(custom);
	EXPECT_TRUE(copy.equals(custom));
	const TestTypes::Point otherPoints[] = {{1, 2}, {3, 4}};
	// Only the last coordinate differs, 4 against -4, so the comparison has to reach the second
	// element.
	EXPECT_FALSE(Object(otherPoints, TypeCode::CUSTOM, 9, static_cast<short>(2), true).equals(custom));
	EXPECT_EQ(0, ValueObject<int>(1).getCustomType());
}

TEST(ObjectTest, ClassNames)
{
	EXPECT_EQ(L"(JString)", w(JString().typeNameText()));
	EXPECT_EQ(L"(Object)", w(Object().typeNameText()));
	EXPECT_EQ(L"(Hashtable)", w(Hashtable().typeNameText()));
	// Names the C++ class, template argument included, and not the type of the payload as asText()
	// does.
	EXPECT_EQ(L"(ValueObject<int>)", w(ValueObject<int>(1).typeNameText()));
	EXPECT_EQ(L"(KeyObject<JString>)", w(KeyObject<JString>(JString(L"k")).typeNameText()));
	EXPECT_EQ(L"(JVector<JString>)", w(JVector<JString>().typeNameText()));
}

TEST(ValueObjectTest, ConstructionAndAssignmentCheckTheType)
{
	const ValueObject<JString> string(JString(L"abc"));
	const ValueObject<int> fromString(string);
	// A constructor cannot keep an earlier value, so a source of the wrong type leaves the null
	// value.
	EXPECT_EQ(TypeCode::NULL_VALUE, fromString.getType());

	ValueObject<int> number(5);
	number = string;
	// A mismatched assignment is ignored and the old 5 survives.
	EXPECT_EQ(L"5", text(number));
	EXPECT_EQ(5, number.getDataCopy());

	const int rows[2][2] = {{1, 2}, {3, 4}};
	const Object matrix = intMatrix(rows);
	number = matrix;
	EXPECT_EQ(L"[[1, 2], [3, 4]]", text(number));
	// Assignment checks the element type but not the shape, so the matrix got in. getDataCopy()
	// can only return a single int and gives 0 for it.
	EXPECT_EQ(0, number.getDataCopy());
	const ValueObject<int> constructed(matrix);
	// Construction is stricter than assignment: the same matrix is refused because of its
	// dimensions.
	EXPECT_EQ(TypeCode::NULL_VALUE, constructed.getType());

	Object& asBase = number;
	asBase = string;
	// The type check also applies through an Object reference, so the string is turned away here
	// too.
	EXPECT_EQ(L"[[1, 2], [3, 4]]", text(number));
	asBase = ValueObject<int>(6);
	EXPECT_EQ(6, number.getDataCopy());
	number = ValueObject<int>(8);
	EXPECT_EQ(8, number.getDataCopy());

	EXPECT_EQ(JString(L"abc"), string.getDataCopy());
	EXPECT_TRUE(ValueObject<bool>(true).getDataCopy());
	EXPECT_EQ(200, ValueObject<nByte>(200).getDataCopy());
	// With the null value there is no payload to point to.
	EXPECT_EQ(nullptr, fromString.getDataAddress());
}

TEST(ValueObjectTest, ArraysAndShorthands)
{
	const int numbers[] = {4, 5, 6};
	const ValueObject<const int*> array(numbers, 3);
	EXPECT_EQ(TypeCode::INTEGER, array.getType());
	EXPECT_EQ(1u, array.getDimensions());
	EXPECT_EQ(3, array.getSizes()[0]);
	const int* held = *array.getDataAddress();
	EXPECT_EQ(5, held[1]);
	EXPECT_NE(numbers, held);
	// The copy belongs to the caller and carries its own element count, so it has to go back
	// through deallocateArray().
	int* copy = static_cast<int*>(array.copyArrayData());
	ASSERT_NE(nullptr, copy);
	EXPECT_EQ(3u, MemoryManagement::getArrayCount(copy));
	EXPECT_EQ(6, copy[2]);
	MemoryManagement::deallocateArray(copy);

	const int rows[2][2] = {{1, 2}, {3, 4}};
	const ValueObject<const int*> matrix(intMatrix(rows));
	EXPECT_EQ(TypeCode::NULL_VALUE, matrix.getType());
	ValueObject<const int*> assigned(numbers, 3);
	assigned = intMatrix(rows);
	// Assignment let the two-dimensional value in, so the copy is really an array of row pointers
	// despite the const int* parameter.
	int** rowsCopy = static_cast<int**>(assigned.copyArrayData());
	ASSERT_NE(nullptr, rowsCopy);
	EXPECT_EQ(2u, MemoryManagement::getArrayCount(rowsCopy));
	EXPECT_EQ(4, rowsCopy[1][1]);
	// Each row is a separate counted array. They go first because the outer array holds the only
	// pointers to them.
	MemoryManagement::deallocateArray(rowsCopy[0]);
	MemoryManagement::deallocateArray(rowsCopy[1]);
	MemoryManagement::deallocateArray(rowsCopy);

	const nByte bytes[] = {1, 2, 3};
	const ValueObject<const nByte*> byteArray = makeByteArrayValue(bytes, 3);
	EXPECT_EQ(L"(uchar)[1, 2, 3]", text(byteArray, true));
	EXPECT_TRUE(makeKeyFromWide(L"k").equals(makeKeyFromNarrow("k")));
	// Narrow text is read as UTF-8: the two bytes C3 A9 become the single character U+00E9.
	EXPECT_EQ(L"\"\u00E9\"", text(makeKeyFromNarrow("\xC3\xA9")));
	EXPECT_TRUE(copyObject(byteArray).equals(byteArray));
	// Equality looks at type and payload, not at the wrapper class, so a key can match a value.
	EXPECT_TRUE(KeyObject<nByte>(7).equals(ValueObject<nByte>(7)));

	const JString strings[] = {L"a", L"b"};
	EXPECT_EQ(L"(JString)[\"a\", \"b\"]", text(ValueObject<const JString*>(strings, 2), true));
}
