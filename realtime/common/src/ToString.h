#pragma once

#include <typeinfo>

namespace Realtime
{
	namespace Common
	{
		class JString;

		// Root of every value and container class of the client: each can print
		// itself, with or without type texts.
		class ToString
		{
		public:
			virtual ~ToString(void);
			// "(" + unqualified run-time class name + ")"
			virtual JString typeNameText(void) const;
			virtual JString& appendText(JString& out, bool withTypes = false) const = 0;
			JString asText(bool withTypes = false) const;

			// "Realtime::Common::JVector<Realtime::Common::JString>" -> "JVector<JString>"
			static JString unqualifiedTypeName(const std::type_info& type);
			static JString unqualifiedTypeName(const JString& demangledName);
		};
	}
}
