/*
 * Builds an operation request from a code and parameters and turns it into text, where appendText
 * always includes the parameters and its flag decides only about their types.
 */
#include "realtime/peer/src/OperationRequest.h"

namespace Realtime::Pulse
{
	OperationRequest::OperationRequest(Common::nByte code, const Parameters& requestParameters)
		: operationCode(code)
		, parameters(requestParameters)
	{
	}

	Common::JString OperationRequest::toString(bool withParameters, bool withParameterTypes) const
	{
		Common::JString out(L"OperationRequest - operationCode: ");
		out += operationCode;
		if(withParameters)
		{
			out += L" ";
			parameters.appendText(out, withParameterTypes);
		}
		return out;
	}

	Common::JString& OperationRequest::appendText(Common::JString& out, bool withTypes) const
	{
		return out += toString(true, withTypes);
	}
}
