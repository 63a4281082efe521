#pragma once

#include <cstdarg>

namespace Realtime
{
	namespace Common
	{
		class BaseListener;
		class JString;

		namespace LogLevel
		{
			const int Fatal = 0;
			const int Error = 1;
			const int Warning = 2;
			const int Info = 3;
			const int Debug = 4;
		}

		// Formats the client's log lines and hands them to a listener; without a
		// listener, or above the configured level, lines are dropped.
		class Logger
		{
		public:
			explicit Logger(int level = LogLevel::Warning);

			// levels above Debug are refused
			bool setLevel(int level);
			int getLevel(void) const;
			void setListener(BaseListener* listener);
			BaseListener* getListener(void) const;

			// format is a wide printf format
			void log(int level, const char* sourcePath, const char* function, bool withBrackets, unsigned int line, const wchar_t* format, ...) const;
			void vlog(int level, const char* sourcePath, const char* function, bool withBrackets, unsigned int line, const wchar_t* format, std::va_list arguments) const;

			static const wchar_t* levelText(int level);
			// the part of a source path after its last '/', else after its last '\\'
			static JString fileName(const char* sourcePath);
			// messages are cut to this many wide characters
			static const unsigned int MESSAGE_LIMIT = 1023;
		private:
			int mLevel;
			BaseListener* mpListener;
		};

		// The Common layer's own logger: level Warning, no listener unless one is set.
		Logger& commonLogger(void);
	}
}
