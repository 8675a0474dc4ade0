#pragma once
// Game controllers on the desktop, through SDL's game-controller support: any
// controller its database knows, plugged in before or while the game runs. Nothing
// polls while nothing moves: SDL's events are read when a controller's device has
// input waiting or the device folder changes (a controller plugged in or out); only a
// controller without a device node (a virtual one) is read on a slow timer. While a
// dialog or menu of the platform's own is open, the controller works it as keys.

#include <QObject>

#include <functional>
#include <memory>

#include "platform/Platform.h"

namespace varnel {

class GamepadSource : public QObject {
    Q_OBJECT
public:
    explicit GamepadSource(QObject* parent = nullptr);
    ~GamepadSource() override;

    // Where the controller's input goes: straight to a client (null for nowhere), or
    // through the platform's own guarded dispatch.
    using Dispatch = std::function<void(const std::function<void(PlatformClient&)>&)>;
    void setClient(PlatformClient* client);
    void setDispatch(Dispatch dispatch);
    // Whether SDL's controller support started (false: controllers change nothing).
    bool started() const;
    int controllerCount() const;
    // Whether a timer reads SDL (a controller without a device node is attached).
    bool polling() const;
    // Takes what SDL has to report now; the notifiers call it, tests too.
    void pump();

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace varnel
