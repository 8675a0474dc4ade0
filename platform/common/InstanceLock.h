#pragma once
// Single-instance lock: only one copy of the engine runs per user session.

#include <string>

namespace varnel {

class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock named `name` in $XDG_RUNTIME_DIR (else the temporary folder).
    // False when another process holds it or it cannot be created.
    bool acquire(const std::string& name);
    static std::string lockPath(const std::string& name);

private:
    int fd_ = -1;
};

}  // namespace varnel
