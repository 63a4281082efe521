/*
 * Lets a test play the server side: a Server hooks a handler onto a loopback UDP server, which
 * decodes each operation request, logs it and asks the script stored for its code for the messages
 * to send back. Scripts have to be in place before the client sends the operation, as a code
 * without one is answered with return code -2. The trail and the clock are held by reference and
 * must outlive every Server using them.
 */
#pragma once

#include "realtime/common/src/DeSerializerImplementation.h"
#include "realtime/common/src/Hashtable.h"
#include "realtime/common/src/KeyObject.h"
#include "realtime/common/src/SerializerImplementation.h"
#include "realtime/common/src/ValueObject.h"
#include "tests/realtime/peer/support/LoopbackUdpServer.h"
#include "tests/realtime/peer/support/RecordingListener.h"

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The three servers of the realtime service (name, master, game) as loopback
// UDP servers whose operations are answered by per-operation scripts. Every
// request that arrives is written into a shared trail ("master 225"), so a
// test can check the order of requests against what the client reported.
namespace scripted
{
	using loopback::Bytes;
	using Realtime::Common::Hashtable;
	using Realtime::Common::JString;
	using Realtime::Common::nByte;
	using Realtime::Common::Object;
	using Parameters = std::vector<std::pair<nByte, Object>>;

	struct Request
	{
		nByte code = 0;
		Hashtable parameters;
		bool encrypted = false;

		bool has(nByte key) const { return parameters.contains(key); }
		// A missing key gives an empty Object, so callers need no null check. Use has() to tell it
		// from a key stored with an empty value.
		Object at(nByte key) const
		{
			const Object* value = parameters.getValue(key);
			return value ? *value : Object();
		}
	};

	// An operation request's body: code, 16-bit count, (byte key, typed value) pairs.
	inline bool decode(const loopback::AppMessage& message, Request& request)
	{
		// One byte of code and two of count make 3 the shortest possible body.
		if(message.body.size() < 3)
			return false;
		request.code = message.body[0];
		request.encrypted = message.encrypted;
		Realtime::Common::Helpers::DeSerializerImplementation reader(message.body.data() + 1, static_cast<int>(message.body.size() - 1));
		short count = 0;
		if(!reader.readShort(count))
			return false;
		for(short i = 0; i < count; ++i)
		{
			nByte key = 0;
			Object value;
			// A body that ends early leaves the request partly filled, so callers must drop it
			// when this returns false.
			if(!reader.readByte(key) || !reader.pop(value))
				return false;
			request.parameters.put(Realtime::Common::KeyObject<nByte>(key), value);
		}
		return true;
	}

	inline Bytes encode(const Parameters& parameters)
	{
		Realtime::Common::Helpers::SerializerImplementation writer;
		const short count = static_cast<short>(parameters.size());
		writer.writeBytes(&count, 2);
		for(const auto& [key, value] : parameters)
		{
			// The key is written without its type because decode reads it as a bare byte. The
			// value carries its type so that pop can rebuild it.
			writer.push(Realtime::Common::KeyObject<nByte>(key), false);
			writer.push(value, true);
		}
		return Bytes(writer.getData(), writer.getData() + writer.getSize());
	}

	inline Bytes typedText(const JString& text)
	{
		Realtime::Common::Helpers::SerializerImplementation writer;
		writer.push(Realtime::Common::ValueObject<JString>(text), true);
		return Bytes(writer.getData(), writer.getData() + writer.getSize());
	}

	class Server
	{
	public:
		// the messages to send back; an empty list leaves the request unanswered
		using Script = std::function<std::vector<Bytes>(Server&, const Request&)>;

		// The server's time runs 700000 ahead of the test clock and moves only when the test moves
		// that clock.
		Server(const std::string& role, std::vector<std::string>& trail, loopback::ManualClock& clock)
			: role(role)
			, trail(trail)
			, udp([&clock] { return clock.now + 700000; })
		{
			// The handler keeps this, so a Server must stay at the address where it was built and
			// must not be copied or moved.
			udp.app.operationHandler = [this](loopback::ServerApplication&, const loopback::AppMessage& message) {
				Request request;
				// A request that can't be decoded is neither logged nor answered.
				if(!decode(message, request))
					return std::vector<Bytes>{};
				// Logged before the script runs, so a script already finds its own request in
				// requests. A role "game" with code 226 gives "game 226".
				this->trail.push_back(this->role + " " + std::to_string(request.code));
				requests.push_back(request);
				auto script = scripts.find(request.code);
				if(script == scripts.end())
					return std::vector<Bytes>{response(request.code, -2, L"invalid operation", {})};
				return script->second(*this, request);
			};
		}

		JString address() const { return udp.address().c_str(); }

		Bytes response(nByte code, short returnCode, const JString& message, const Parameters& parameters) const
		{
			// An empty message is sent as no bytes at all, not as a typed empty string.
			return udp.app.operationResponse(code, returnCode, message.length() ? typedText(message) : Bytes{}, encode(parameters), false);
		}

		Bytes event(nByte code, const Parameters& parameters) const
		{
			return udp.app.event(code, encode(parameters), false);
		}

		// an event outside any request
		void push(nByte code, const Parameters& parameters)
		{
			udp.sendMessage(event(code, parameters));
		}

		// Replaces any earlier script for the code. The lambda copies its arguments, so they may
		// be temporaries, and it builds a new response for each request.
		void answer(nByte code, short returnCode, const JString& message, const Parameters& parameters)
		{
			scripts[code] = [=](Server& server, const Request&) {
				return std::vector<Bytes>{server.response(code, returnCode, message, parameters)};
			};
		}

		// the requests of one operation code, in order
		std::vector<Request> received(nByte code) const
		{
			std::vector<Request> out;
			for(const Request& request : requests)
				if(request.code == code)
					out.push_back(request);
			return out;
		}

		std::string role;
		std::vector<std::string>& trail;
		loopback::LoopbackUdpServer udp;
		std::map<nByte, Script> scripts;
		std::vector<Request> requests;
	};
}
