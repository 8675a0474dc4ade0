#pragma once
// Result of decoding outside bytes: success, or a message saying what was wrong with
// the data.

#include <string>
#include <utility>

namespace varnel {

struct DecodeStatus {
    std::string error;  // empty on success

    bool ok() const { return error.empty(); }
    explicit operator bool() const { return ok(); }

    static DecodeStatus success() { return {}; }
    static DecodeStatus failure(std::string message) { return DecodeStatus{std::move(message)}; }
};

}  // namespace varnel
