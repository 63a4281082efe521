#pragma once

#include "realtime/common/src/Hashtable.h"
#include "realtime/common/src/JString.h"
#include "realtime/common/src/Object.h"

namespace Realtime::Pulse
{
	// The server's answer to an operation: code, return code (0 = success), an
	// optional debug message and parameters keyed by byte.
	class OperationResponse : public Common::Base
	{
	public:
		OperationResponse(Common::nByte operationCode, short returnCode, const Common::JString& debugMessage, const Common::Hashtable& parameters);

		Common::nByte getOperationCode(void) const { return operationCode; }
		short getReturnCode(void) const { return returnCode; }
		const Common::JString& getDebugMessage(void) const { return debugMessage; }
		const Common::Hashtable& getParameters(void) const { return parameters; }
		// a copy of the value, or the null value
		Common::Object getParameterForCode(Common::nByte parameterCode) const;

		Common::JString toString(bool withDebugMessage = false, bool withParameters = false, bool withParameterTypes = false) const;
		Common::JString& appendText(Common::JString& out, bool withTypes = false) const override;

	private:
		Common::nByte operationCode;
		short returnCode;
		Common::JString debugMessage;
		Common::Hashtable parameters;
	};
}
