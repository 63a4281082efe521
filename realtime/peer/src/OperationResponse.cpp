/*
 * Holds an operation's answer, looks up single parameters by their byte code and turns the whole
 * into text.
 */
#include "realtime/peer/src/OperationResponse.h"

#include "realtime/common/src/KeyObject.h"

namespace Realtime::Pulse
{
	OperationResponse::OperationResponse(Common::nByte code, short result, const Common::JString& message, const Common::Hashtable& responseParameters)
		: operationCode(code)
		, returnCode(result)
		, debugMessage(message)
		, parameters(responseParameters)
	{
	}

	Common::Object OperationResponse::getParameterForCode(Common::nByte parameterCode) const
	{
		// The table is searched with a key object, so the plain byte is wrapped first. A missing
		// code gives an empty Object, not an error.
		const Common::Object* value = parameters.getValue(Common::KeyObject<Common::nByte>(parameterCode));
		return value ? *value : Common::Object();
	}

	Common::JString OperationResponse::toString(bool withDebugMessage, bool withParameters, bool withParameterTypes) const
	{
		Common::JString out(L"OperationResponse - operationCode: ");
		out += operationCode;
		out += L", returnCode: ";
		out += returnCode;
		// An empty message leaves out the brackets as well; code 5, result 0 and message "ok" end
		// in "operationCode: 5, returnCode: 0 (ok)".
		if(withDebugMessage && debugMessage.length())
		{
			out += L" (";
			out += debugMessage;
			out += L")";
		}
		if(withParameters)
		{
			out += L" ";
			parameters.appendText(out, withParameterTypes);
		}
		return out;
	}

	Common::JString& OperationResponse::appendText(Common::JString& out, bool withTypes) const
	{
		return out += toString(true, true, withTypes);
	}
}
