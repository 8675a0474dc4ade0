#include "platform/common/FolderAccess.h"

#include <unistd.h>

namespace varnel {

bool mayWriteFolder(const std::string& path)
{
    // access() answers for the real user and knows read-only mounts (EROFS), which
    // the permission bits alone do not show.
    return ::access(path.c_str(), W_OK | X_OK) == 0;
}

}  // namespace varnel
