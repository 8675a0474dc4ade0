#pragma once
// The command line a DesktopPlatform made inside a test is given: Qt keeps references
// to it, so it lives as long as the program.

namespace varnel::test {

inline int desktopArgc = 1;
inline char desktopArg0[] = "test_desktop";
inline char* desktopArgv[] = {desktopArg0, nullptr};

}  // namespace varnel::test
