/*
 * Formats log messages into single lines and hands them to a listener. The variadic log forwards
 * to vlog, which drops messages above the current level or without a listener, then joins time
 * stamp, level, file, function, line number and message. commonLogger supplies the shared instance
 * that JVector, among others, reports to.
 */
#include "realtime/common/src/Logger.h"

#include "realtime/common/src/BaseListener.h"
#include "realtime/common/src/JString.h"
#include "realtime/common/src/MemoryManagement.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <sys/time.h>

namespace Realtime
{
	namespace Common
	{
		namespace
		{
			// The whole formatted message, cut to the limit.
			JString formatMessage(const wchar_t* format, std::va_list arguments)
			{
				wchar_t* text = nullptr;
				std::size_t size = 0;
				// The stream allocates and grows the buffer as needed, so the message length need
				// not be known beforehand.
				std::FILE* stream = open_wmemstream(&text, &size);
				if(!stream)
					return JString();
				std::vfwprintf(stream, format ? format : L"", arguments);
				// Closing must come first: text and size are only dependable after a flush or
				// close.
				std::fclose(stream);
				if(text && size > Logger::MESSAGE_LIMIT)
					text[Logger::MESSAGE_LIMIT] = 0;
				JString message(text);
				// The stream's buffer comes from malloc, so it goes back through free and not
				// through the pool.
				std::free(text);
				return message;
			}

			// The date takes 19 characters, the comma 1 and the microseconds 6, which makes 27
			// with the terminator.
			void timeStamp(char (&out)[27])
			{
				timeval now;
				gettimeofday(&now, nullptr);
				const std::time_t seconds = now.tv_sec;
				std::tm local;
				localtime_r(&seconds, &local);
				char date[20];
				std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &local);
				std::snprintf(out, sizeof out, "%s,%06d", date, static_cast<int>(now.tv_usec));
			}
		}

		Logger::Logger(int level)
			: mLevel(level)
			, mpListener(nullptr)
		{
		}

		// A level above Debug is refused and the current one stays.
		bool Logger::setLevel(int level)
		{
			if(level > LogLevel::Debug)
				return false;
			mLevel = level;
			return true;
		}

		int Logger::getLevel(void) const
		{
			return mLevel;
		}

		// Only the pointer is kept, so the listener must outlive its use here. Null switches the
		// output off.
		void Logger::setListener(BaseListener* listener)
		{
			mpListener = listener;
		}

		BaseListener* Logger::getListener(void) const
		{
			return mpListener;
		}

		const wchar_t* Logger::levelText(int level)
		{
			switch(level)
			{
			case LogLevel::Fatal: return L"FATAL";
			case LogLevel::Error: return L"ERROR";
			case LogLevel::Warning: return L"WARNING";
			case LogLevel::Info: return L"INFO";
			case LogLevel::Debug: return L"DEBUG";
			default: return L"UNKNOWN";
			}
		}

		// "common/src/JVector" gives "JVector". Backslashes count only if no slash was found past
		// the first character; a separator at index 0 alone leaves the path whole.
		JString Logger::fileName(const char* sourcePath)
		{
			const JString path(sourcePath ? sourcePath : "");
			const int slash = path.lastIndexOf(L'/');
			if(slash > 0)
				return path.substring(static_cast<unsigned int>(slash) + 1);
			const int backslash = path.lastIndexOf(L'\\');
			if(backslash > 0)
				return path.substring(static_cast<unsigned int>(backslash) + 1);
			return path;
		}

		void Logger::log(int level, const char* sourcePath, const char* function, bool withBrackets, unsigned int line, const wchar_t* format, ...) const
		{
			std::va_list arguments;
			va_start(arguments, format);
			vlog(level, sourcePath, function, withBrackets, line, format, arguments);
			va_end(arguments);
		}

		void Logger::vlog(int level, const char* sourcePath, const char* function, bool withBrackets, unsigned int line, const wchar_t* format, std::va_list arguments) const
		{
			// Tested before any formatting, so suppressed messages cost little.
			if(level > mLevel || !mpListener)
				return;
			const JString message = formatMessage(format, arguments);
			const JString file = fileName(sourcePath);
			JString functionText(function ? function : "");
			if(withBrackets)
				functionText += L"()";
			char stamp[27];
			timeStamp(stamp);

			// Stamp, level, spaces and fixed words take 46 characters, within the 48. File and
			// function are padded to at least 30 and 60 but not cut, hence the maxima; 10 is the
			// most digits a 32-bit line number has, and 1 is for the terminator.
			const std::size_t size = 48 + std::max(file.length(), 30u) + std::max(functionText.length(), 60u) + 10 + message.length() + 1;
			wchar_t* text = MemoryManagement::allocateArray<wchar_t>(size);
			if(!text)
				return;
			std::swprintf(text, size, L"%hs %-7ls %-30ls %-60ls line: %5u - %ls", stamp, levelText(level), file.cstr(), functionText.cstr(), line, message.cstr());
			const JString lineText(text);
			MemoryManagement::deallocateArray(text);
			mpListener->debugOutput(level, lineText);
		}

		Logger& commonLogger(void)
		{
			// Created on the first call, so it can be used while other static objects are still
			// being initialized.
			static Logger logger(LogLevel::Warning);
			return logger;
		}
	}
}
