#pragma once
// What the desktop test files include, parsed once for all of them.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include "common/TestGame.h"
#include "engine/Engine.h"
#include "platform/desktop/DesktopPlatform.h"
