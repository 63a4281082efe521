/*
 * Builds one line of text per server event and writes it to the given stream. operation, peerLine
 * and line put a UTC time stamp in front and pass the result to plain, which alone takes the
 * mutex, so lines from several threads do not mix.
 */
#include "server/ServerLog.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace cvserver
{
	ServerLog::ServerLog(std::ostream& out)
		: out(out)
	{
	}

	std::string ServerLog::timeStamp()
	{
		// One clock reading feeds both the seconds and the milliseconds, so the two parts agree.
		const auto now = std::chrono::system_clock::now();
		const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
		const long millis = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
		std::tm parts{};
		gmtime_r(&seconds, &parts);
		char text[64];
		// tm_year counts from 1900 and tm_mon from 0, so 126 and 11 print as 2026-12.
		std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03ld", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
		              parts.tm_hour, parts.tm_min, parts.tm_sec, millis);
		return text;
	}

	void ServerLog::operation(const char* role, uint32_t peer, const std::string& address, const char* name,
	                          const std::string& details, int returnCode, const std::string& text)
	{
		std::string line = timeStamp() + " " + role + " peer " + std::to_string(peer) + " " + address + " " + name;
		if(!details.empty())
			line += " " + details;
		line += " -> " + std::to_string(returnCode);
		if(!text.empty())
			line += " " + text;
		plain(line);
	}

	void ServerLog::peerLine(const char* role, uint32_t peer, const std::string& address, const char* what, const std::string& details)
	{
		std::string line = timeStamp() + " " + role + " peer " + std::to_string(peer) + " " + address + " " + what;
		if(!details.empty())
			line += " " + details;
		plain(line);
	}

	void ServerLog::line(const std::string& text)
	{
		plain(timeStamp() + " " + text);
	}

	void ServerLog::plain(const std::string& text)
	{
		// Text and newline are separate writes, so both need the same lock.
		std::lock_guard<std::mutex> guard(lock);
		out << text << '\n';
		out.flush();
	}
}
