#pragma once

// Typed values to their wire bytes and back, for the reader's and writer's tests.

#include "realtime/common/src/DeSerializerImplementation.h"
#include "realtime/common/src/Object.h"
#include "realtime/common/src/SerializerImplementation.h"

#include <gtest/gtest.h>

#include <vector>

namespace valueBytes
{
	typedef std::vector<Realtime::Common::nByte> Bytes;

	inline Bytes encode(const Realtime::Common::Object& value, bool setType = true)
	{
		Realtime::Common::Helpers::SerializerImplementation serializer;
		EXPECT_TRUE(serializer.push(value, setType));
		return Bytes(serializer.getData(), serializer.getData() + serializer.getSize());
	}

	// decodes one typed value that must take up all the bytes
	inline Realtime::Common::Object decode(const Bytes& bytes)
	{
		Realtime::Common::Helpers::DeSerializerImplementation reader(bytes.data(), static_cast<int>(bytes.size()));
		Realtime::Common::Object value;
		EXPECT_TRUE(reader.pop(value));
		EXPECT_EQ(static_cast<int>(bytes.size()) - 1, reader.getPosition());
		return value;
	}
}
