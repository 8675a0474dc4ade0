#pragma once
// Qt key codes (Qt::Key values) to the keys the engine distinguishes.

#include "platform/Platform.h"

namespace varnel {

Key keyFromQt(int qtKey);

}  // namespace varnel
