#pragma once

#include "realtime/common/src/JString.h"
#include "realtime/common/src/JVector.h"
#include "realtime/common/src/TypeCode.h"

namespace Realtime::LoadBalancing
{
	// How the client proves who it is; after the first answer the service's
	// token stands in for the rest.
	class AuthenticationInfo
	{
	public:
		static constexpr Common::nByte TYPE_NONE = 255;

		explicit AuthenticationInfo(Common::nByte type = TYPE_NONE, const Common::JString& parameters = Common::JString(), const Common::JVector<Common::nByte>& data = Common::JVector<Common::nByte>());

		Common::nByte getType(void) const { return type; }
		const Common::JString& getParameters(void) const { return parameters; }
		const Common::JVector<Common::nByte>& getData(void) const { return data; }
		const Common::JString& getToken(void) const { return token; }
		void setToken(const Common::JString& newToken) { token = newToken; }

	private:
		Common::nByte type;
		Common::JString parameters;
		Common::JVector<Common::nByte> data;
		Common::JString token;
	};
}
