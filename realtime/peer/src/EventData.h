#pragma once

#include "realtime/common/src/Hashtable.h"
#include "realtime/common/src/Object.h"

namespace Realtime::Pulse
{
	// An event from the server: a code and parameters keyed by byte.
	class EventData : public Common::Base
	{
	public:
		EventData(Common::nByte code, const Common::Hashtable& parameters);

		Common::nByte getCode(void) const { return code; }
		const Common::Hashtable& getParameters(void) const { return parameters; }
		// a copy of the value, or the null value
		Common::Object getParameterForCode(Common::nByte parameterCode) const;

		Common::JString toString(bool withParameters = false, bool withParameterTypes = false) const;
		Common::JString& appendText(Common::JString& out, bool withTypes = false) const override;

	private:
		Common::nByte code;
		Common::Hashtable parameters;
	};
}
