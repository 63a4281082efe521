#pragma once

// Collects what the Common layer's logger reports while a test runs.

#include "realtime/common/src/BaseListener.h"
#include "realtime/common/src/JString.h"
#include "realtime/common/src/Logger.h"

#include <string>
#include <vector>

class LogCapture : public Realtime::Common::BaseListener
{
public:
	LogCapture(void) { Realtime::Common::commonLogger().setListener(this); }
	~LogCapture(void) override { Realtime::Common::commonLogger().setListener(nullptr); }

	void debugOutput(int, const Realtime::Common::JString& line) override
	{
		lines.push_back(std::wstring(line.cstr(), line.length()));
	}

	// whether some line contains all the given pieces
	bool saw(std::initializer_list<std::wstring> pieces) const
	{
		for(const std::wstring& line : lines)
		{
			bool all = true;
			for(const std::wstring& piece : pieces)
				all = all && line.find(piece) != std::wstring::npos;
			if(all)
				return true;
		}
		return false;
	}

	std::vector<std::wstring> lines;
};
