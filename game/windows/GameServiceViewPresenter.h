#pragma once

#include <mutex>
#include <vector>

#include "velmar/platform/linux/ServiceViewPresenter.h"

class Layer2D;
class ServiceViewWindow;

// The presenter the game installs: it opens a ServiceViewWindow on the
// update thread (presents arrive on the main thread's tick) in the given
// layer, or in the top layer when none is given.
class GameServiceViewPresenter : public ServiceViewPresenter {
public:
    explicit GameServiceViewPresenter(Layer2D* layer = nullptr);
    ~GameServiceViewPresenter() override;

    // Runs on the update thread: opens or closes what was asked meanwhile.
    void applyRequests();

    // The window that is up, or none.
    ServiceViewWindow* getWindow() const { return window; }

    // Called by the window as it goes.
    void windowClosed(ServiceViewWindow* closing);
    void windowDestroyed(ServiceViewWindow* dying);

protected:
    void open(ServiceViewKind kind) override;
    void close(ServiceViewKind kind, bool animated) override;

private:
    struct Request {
        bool open;
        ServiceViewKind kind;
        bool animated;
    };
    void queueRequest(const Request& request);
    Layer2D* targetLayer() const;

    Layer2D* layer;
    ServiceViewWindow* window = nullptr;
    std::mutex requestLock;
    std::vector<Request> requests;
};

// The game's presenter, made and installed once the top layer exists, and
// taken out (and deleted) before the top layer goes.
void installGameServiceViews();
void removeGameServiceViews();
