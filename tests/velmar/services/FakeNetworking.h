#pragma once

#include <map>
#include <string>
#include <vector>

#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/Object.h"
#include "velmar/io/DataManager.h"
#include "velmar/services/INetworking.h"

// A networking service for tests: it keeps the requests the code makes, as
// the default does, and answers them the way the plug-in delivers (the data
// event on the service, then the plain event on the request, then release).
class FakeNetworking : public INetworking {
public:
    struct Sent {
        int32_t requestId = 0;
        std::string url;
        float timeout = 0.0f;
        int32_t requestType = 0;
        int32_t responseKind = 0;
        bool sign = true;
        std::string savePath;
        std::map<std::string, std::string> parameters;
    };
    std::vector<Sent> sent;
    std::vector<std::string> cancelled;

    // Takes every queued request as the send pass would; returns them in id order.
    std::vector<NetworkingRequest*> collect()
    {
        std::vector<NetworkingRequest*> taken;
        for (auto& [id, request] : requests) {
            if (request->getState() != NetworkingRequest::kStateQueued)
                continue;
            request->setState(NetworkingRequest::kStateSent);
            sent.push_back({id, request->url, request->timeout, request->requestType, request->responseKind,
                            request->sign, request->savePath, request->parameters});
            taken.push_back(request);
        }
        return taken;
    }

    // Finishes (4323) or fails (4324) the request with the body.
    void answer(NetworkingRequest* request, int32_t code, const std::string& data = std::string())
    {
        const int32_t id = request->requestId;
        DataEvent event(code, this);
        event.intValues["requestId"] = id;
        event.stringValues["url"] = request->url;
        if (code == NetworkingRequest::kFinishedEvent) {
            request->setState(NetworkingRequest::kStateFinished);
            if (!request->savePath.empty())
                writeDocument(request->savePath, data.data(), static_cast<int>(data.size()), false);
            event.intValues["dataSize"] = static_cast<int32_t>(data.size());
        } else {
            request->setState(NetworkingRequest::kStateFailed);
        }
        if (request->responseKind == NetworkingRequest::kResponseText) {
            request->responseText = data;
            event.stringValues["data"] = data;
        }
        dispatchEventObject(&event);
        if (getRequest(id) == request)
            request->dispatchEvent(code, request);
        if (getRequest(id) == request) {
            requests.erase(id);
            request->release(1);
        }
    }

    // Answers every queued request alike.
    void answerAll(int32_t code, const std::string& data = std::string())
    {
        for (NetworkingRequest* request : collect())
            answer(request, code, data);
    }

    // As the plug-in: a queued request disappears, a sent one fails first.
    void cancelRequest(int32_t requestId) override
    {
        NetworkingRequest* request = getRequest(requestId);
        if (!request || request->isDone())
            return;
        cancelled.push_back(request->url);
        if (request->getState() == NetworkingRequest::kStateSent) {
            answer(request, NetworkingRequest::kFailedEvent);
            return;
        }
        requests.erase(requestId);
        request->release(1);
    }
};
