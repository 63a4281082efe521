#pragma once

#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>

namespace cvserver
{
	// The server's line log: one line per operation, connect, disconnect and
	// time-out, each flushed so that a reader of the pipe sees it at once.
	class ServerLog
	{
	public:
		explicit ServerLog(std::ostream& out);

		// "<date time.millis> <role> peer <n> <ip:port> <operation> <details> -> <code> [<text>]"
		void operation(const char* role, uint32_t peer, const std::string& address, const char* operation,
		               const std::string& details, int returnCode, const std::string& text);
		// "<date time.millis> <role> peer <n> <ip:port> <what> [<details>]" (connect, disconnect, timeout)
		void peerLine(const char* role, uint32_t peer, const std::string& address, const char* what, const std::string& details = std::string());
		// a line of its own, with the time stamp
		void line(const std::string& text);
		// a line without time stamp (listening, stopped)
		void plain(const std::string& text);

		// "2026-12-28 10:00:00.123" of the wall clock
		static std::string timeStamp();

	private:
		std::ostream& out;
		std::mutex lock;
	};
}
