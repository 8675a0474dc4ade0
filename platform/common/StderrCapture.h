#pragma once
// Catches what is written to the process's stderr (descriptor 2) for a while: the
// C libraries a sound device loads (a sound server's client library, the database
// library under it) print their complaints there directly, with no handler to set.

#include <string>

namespace varnel {

class StderrCapture {
public:
    // Starts catching; when no in-memory file can be made, nothing is caught and the
    // lines reach stderr as before.
    StderrCapture();
    // Gives stderr back if finish was not called (what was caught is dropped).
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Gives stderr back and returns every byte written to it meanwhile.
    std::string finish();

private:
    int savedStderr_ = -1;
    int caught_ = -1;
};

}  // namespace varnel
