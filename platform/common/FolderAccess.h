#pragma once
// Whether this process may make files in a folder, as the system decides it.

#include <string>

namespace varnel {

// True when the folder exists and the process may create, replace and remove files
// in it (write and search permission, and not on a read-only mount).
bool mayWriteFolder(const std::string& path);

}  // namespace varnel
