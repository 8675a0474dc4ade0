#pragma once
// The link from the desktop widgets back to the platform object: the widgets
// turn Qt events into engine calls, and the platform decides whether an engine
// is attached and keeps exceptions from unwinding through Qt.

#include <functional>

#include "platform/Platform.h"

namespace varnel {

class DesktopHost {
public:
    virtual ~DesktopHost() = default;
    // Runs `call` on the attached engine; does nothing before run() or after the close.
    virtual void dispatch(const std::function<void(PlatformClient&)>& call) = 0;
    // The close question; true lets the main window close.
    virtual bool closeQuery() = 0;
    // The main window has closed for good.
    virtual void windowClosed() = 0;
    // The main window gained or lost activation.
    virtual void activationChanged(bool active) = 0;
};

}  // namespace varnel
