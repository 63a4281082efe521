/*
 * Gives printable classes their text: asText collects what the subclass's appendText adds, and
 * typeNameText derives a short name from the run-time type.
 */
#include "realtime/common/src/ToString.h"

#include "realtime/common/src/JString.h"

#include <algorithm>
#include <cstdlib>
#include <cxxabi.h>

namespace Realtime
{
	namespace Common
	{
		ToString::~ToString(void)
		{
		}

		JString ToString::typeNameText(void) const
		{
			return JString(L"(") + unqualifiedTypeName(typeid(*this)) + L")";
		}

		JString ToString::asText(bool withTypes) const
		{
			JString text;
			appendText(text, withTypes);
			return text;
		}

		JString ToString::unqualifiedTypeName(const std::type_info& type)
		{
			int status = 0;
			char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
			JString name(status == 0 && demangled ? demangled : type.name());
			// __cxa_demangle allocates with malloc, hence free, which also accepts the null of a
			// failed call.
			std::free(demangled);
			return unqualifiedTypeName(name);
		}

		JString ToString::unqualifiedTypeName(const JString& demangledName)
		{
			JString name = demangledName.replace(L"class ", L"").replace(L"struct ", L"").replace(L"union ", L"").replace(L"enum ", L"").replace(L" ", L"").replace(L"*", L"[]");
			// strip one namespace or class qualifier per round, innermost last
			for(int colon = name.lastIndexOf(L':'); colon >= 0; colon = name.lastIndexOf(L':'))
			{
				// "N::V<N::S>" first loses the qualifier after '<', where kept is "N::V<", giving
				// "N::V<S>". In the next round '<' lies behind the colon, so kept is empty and
				// "V<S>" remains.
				const JString before = name.substring(0, static_cast<unsigned int>(colon));
				const int cut = std::max(name.lastIndexOf(L'<'), name.lastIndexOf(L','));
				const JString kept = cut >= 0 && static_cast<unsigned int>(cut) < before.length() ? before.substring(0, static_cast<unsigned int>(cut) + 1) : JString();
				name = kept + name.substring(static_cast<unsigned int>(colon) + 1);
			}
			return name;
		}
	}
}
