#pragma once
// A C stream that closes itself when it goes out of scope.

#include <cstdio>
#include <memory>

namespace varnel {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace varnel
