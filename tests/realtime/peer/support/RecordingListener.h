/*
 * Collects what a peer reports through its listener callbacks into vectors that tests can inspect
 * afterwards, and forwards statuses, responses and events to optional hooks. The entry is stored
 * before its hook runs, so a hook already finds it at the back of its vector. A separate clock
 * struct gives tests a time that moves only when they change it.
 */
#pragma once

#include "realtime/common/src/JString.h"
#include "realtime/peer/src/EventData.h"
#include "realtime/peer/src/OperationResponse.h"
#include "realtime/peer/src/PulseListener.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace loopback
{
	// Keeps everything a peer reports, in order.
	class RecordingListener : public Realtime::Pulse::PulseListener
	{
	public:
		void debugOutput(int level, const Realtime::Common::JString& line) override
		{
			logs.emplace_back(level, std::wstring(line.cstr()));
		}
		void onOperationResponse(const Realtime::Pulse::OperationResponse& response) override
		{
			responses.push_back(response);
			if(onResponse)
				onResponse(response);
		}
		void onStatusChanged(int statusCode) override
		{
			statuses.push_back(statusCode);
			if(onStatus)
				onStatus(statusCode);
		}
		void onEvent(const Realtime::Pulse::EventData& event) override
		{
			events.push_back(event);
			if(onEventData)
				onEventData(event);
		}

		bool hasStatus(int code) const
		{
			for(int s : statuses)
				if(s == code)
					return true;
			return false;
		}
		// Matches any part of a line, whatever its level, and is case-sensitive.
		bool logged(const std::wstring& text) const
		{
			for(const auto& entry : logs)
				if(entry.second.find(text) != std::wstring::npos)
					return true;
			return false;
		}

		std::vector<int> statuses;
		std::vector<Realtime::Pulse::OperationResponse> responses;
		std::vector<Realtime::Pulse::EventData> events;
		std::vector<std::pair<int, std::wstring>> logs;
		std::function<void(int)> onStatus;
		std::function<void(const Realtime::Pulse::OperationResponse&)> onResponse;
		std::function<void(const Realtime::Pulse::EventData&)> onEventData;
	};

	// A clock tests move by hand; both a peer and a server can read it.
	struct ManualClock
	{
		uint32_t now = 5000000;
		// self must point to a live ManualClock, since the cast is unchecked.
		static uint32_t read(void* self) { return static_cast<ManualClock*>(self)->now; }
	};
}
