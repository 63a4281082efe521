/*
 * Stores an event's code and parameters, looks parameters up by byte code and renders the event as
 * text.
 */
#include "realtime/peer/src/EventData.h"

#include "realtime/common/src/KeyObject.h"

namespace Realtime::Pulse
{
	EventData::EventData(Common::nByte eventCode, const Common::Hashtable& eventParameters)
		: code(eventCode)
		, parameters(eventParameters)
	{
	}

	Common::Object EventData::getParameterForCode(Common::nByte parameterCode) const
	{
		const Common::Object* value = parameters.getValue(Common::KeyObject<Common::nByte>(parameterCode));
		// A caller can't tell a missing parameter from one that was sent as null.
		return value ? *value : Common::Object();
	}

	Common::JString EventData::toString(bool withParameters, bool withParameterTypes) const
	{
		Common::JString out(L"EventData - code: ");
		out += code;
		if(withParameters)
		{
			out += L" ";
			parameters.appendText(out, withParameterTypes);
		}
		return out;
	}

	Common::JString& EventData::appendText(Common::JString& out, bool withTypes) const
	{
		// Shows the parameters in every case, while toString leaves them out by default.
		return out += toString(true, withTypes);
	}
}
