#pragma once

#include "realtime/common/src/Dictionary.h"
#include "realtime/common/src/Object.h"

namespace Realtime::Pulse
{
	// An operation the client sends: a code and its parameters keyed by byte.
	class OperationRequest : public Common::Base
	{
	public:
		typedef Common::Dictionary<Common::nByte, Common::Object> Parameters;

		explicit OperationRequest(Common::nByte operationCode, const Parameters& parameters = Parameters());

		Common::nByte getOperationCode(void) const { return operationCode; }
		const Parameters& getParameters(void) const { return parameters; }

		// "OperationRequest - operationCode: N", then " " + the parameters when asked for
		Common::JString toString(bool withParameters = false, bool withParameterTypes = false) const;
		Common::JString& appendText(Common::JString& out, bool withTypes = false) const override;

	private:
		Common::nByte operationCode;
		Parameters parameters;
	};
}
