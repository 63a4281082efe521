// Encoding and decoding of a turn message as the peer frames it: an operation
// code, a parameter count, then byte keys untyped and values typed.

#include "realtime/common/src/DeSerializerImplementation.h"
#include "realtime/common/src/Dictionary.h"
#include "realtime/common/src/Hashtable.h"
#include "realtime/common/src/Object.h"
#include "realtime/common/src/SerializerImplementation.h"
#include "realtime/common/src/ValueObject.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace Realtime::Common;
using Realtime::Common::Helpers::DeSerializerImplementation;
using Realtime::Common::Helpers::SerializerImplementation;

namespace
{
	// a custom room event carrying one turn's bytes
	Dictionary<nByte, Object> turnParameters(short turnBytes)
	{
		// Filled with a fixed pattern, so every run measures the same bytes. The cast keeps the
		// low byte: index 8 gives 255, index 9 gives 286, stored as 30.
		std::vector<nByte> turn(static_cast<std::size_t>(turnBytes));
		for(std::size_t i = 0; i < turn.size(); ++i)
			turn[i] = static_cast<nByte>(i * 31 + 7);
		Dictionary<nByte, Object> parameters;
		parameters.put(244, ValueObject<nByte>(1));
		parameters.put(245, ValueObject<const nByte*>(turn.data(), turnBytes));
		parameters.put(247, ValueObject<nByte>(0));
		parameters.put(250, ValueObject<bool>(false));
		return parameters;
	}

	// Writes the header, then each pair by position. The first push that fails ends it with false,
	// leaving what was already written in out.
	bool encode(const Dictionary<nByte, Object>& parameters, SerializerImplementation& out)
	{
		const nByte operation = 253;
		const short count = static_cast<short>(parameters.getSize());
		// Room for the header's two raw writes: one byte of operation and two of count.
		out.extendInternalBuffer(3);
		out.writeBytes(&operation, 1);
		out.writeBytes(&count, 2);
		const Hashtable& table = parameters.getHashtable();
		// Keys go out without a type byte, so the reader has to supply the type itself, as
		// decodeTurn does with popByType.
		for(unsigned int i = 0; i < table.getSize(); ++i)
			if(!out.push(table.getKeys()[i], false) || !out.push(table[i], true))
				return false;
		return true;
	}

	void encodeTurn(benchmark::State& state)
	{
		const Dictionary<nByte, Object> parameters = turnParameters(static_cast<short>(state.range(0)));
		for(auto _ : state)
		{
			// A new serializer for each pass, so messages don't pile up in one buffer; its
			// construction is part of the measured time.
			SerializerImplementation serializer;
			if(!encode(parameters, serializer))
				state.SkipWithError("encoding failed");
			benchmark::DoNotOptimize(serializer.getData());
		}
		state.SetItemsProcessed(state.iterations());
	}

	// Encodes one message before the timed loop, then reads that same buffer from its start with a
	// new reader on every pass.
	void decodeTurn(benchmark::State& state)
	{
		SerializerImplementation serializer;
		encode(turnParameters(static_cast<short>(state.range(0))), serializer);
		for(auto _ : state)
		{
			DeSerializerImplementation reader(serializer.getData(), serializer.getSize());
			nByte code;
			short count;
			Hashtable parameters;
			// The loop below tests ok before count, so a failed header read never uses an unset
			// count.
			bool ok = reader.readByte(code) && reader.readShort(count);
			for(short i = 0; ok && i < count; ++i)
			{
				Object key;
				Object value;
				// Must mirror the order and typing in encode: an untyped byte key, then a value
				// that carries its own type.
				ok = reader.popByType(TypeCode::BYTE, key) && reader.pop(value);
				parameters.put(key, value);
			}
			if(!ok)
				state.SkipWithError("decoding failed");
			benchmark::DoNotOptimize(parameters.getSize());
		}
		state.SetBytesProcessed(state.iterations() * serializer.getSize());
	}

	// A table or a typed dictionary of n distinct int keys, each with a null value:
	// six bytes a pair in the table, five in the dictionary.
	std::vector<nByte> distinctKeys(int n, bool dictionary)
	{
		std::vector<nByte> bytes;
		if(dictionary)
			bytes = {TypeCode::DICTIONARY, TypeCode::INTEGER, 0};
		else
			bytes = {TypeCode::HASHTABLE};
		// The count goes high byte first: 1024 becomes 4, 0. Two bytes hold it, and the largest
		// size run, 32767, is also the largest signed short.
		bytes.push_back(static_cast<nByte>(n >> 8));
		bytes.push_back(static_cast<nByte>(n));
		for(int key = 0; key < n; ++key)
		{
			// The dictionary names its key type once in its header, so only table keys repeat it.
			// For 1024 keys that makes 3 + 6 * 1024 = 6147 bytes against 5 + 5 * 1024 = 5125.
			if(!dictionary)
				bytes.push_back(TypeCode::INTEGER);
			for(int shift = 24; shift >= 0; shift -= 8)
				bytes.push_back(static_cast<nByte>(key >> shift));
			// A null is its type code alone, with no payload after it.
			bytes.push_back(TypeCode::NULL_VALUE);
		}
		return bytes;
	}

	void decodeDistinctKeys(benchmark::State& state)
	{
		const std::vector<nByte> bytes = distinctKeys(static_cast<int>(state.range(0)), state.range(1) != 0);
		for(auto _ : state)
		{
			DeSerializerImplementation reader(bytes.data(), static_cast<int>(bytes.size()));
			Object value;
			// One pop reads the whole container, since its type code is the first byte.
			if(!reader.pop(value))
				state.SkipWithError("decoding failed");
			benchmark::DoNotOptimize(value.getData());
		}
		state.SetBytesProcessed(state.iterations() * static_cast<long long>(bytes.size()));
	}
}

BENCHMARK(encodeTurn)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(decodeTurn)->Arg(64)->Arg(256)->Arg(1024);
// keys, and 1 for a dictionary
BENCHMARK(decodeDistinctKeys)->ArgsProduct({{1024, 8192, 32767}, {0, 1}})->Unit(benchmark::kMillisecond);
