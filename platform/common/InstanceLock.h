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

    enum class Result { Acquired, Held, Failed };

    // Takes the lock named `name` in $XDG_RUNTIME_DIR (else the temporary folder).
    // Held when another process has it; Failed when the lock file cannot be opened
    // (errno tells why).
    Result acquire(const std::string& name);
    static std::string lockPath(const std::string& name);

private:
    int fd_ = -1;
};

}  // namespace varnel
