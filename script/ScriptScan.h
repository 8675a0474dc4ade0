#pragma once
// Scanning helpers over the decoded main image. Every search stays inside the image's
// valid bytes; "not found" is kNotFound, an offset past the end of any image.

#include <string_view>

#include "script/ScriptImage.h"

namespace varnel {

constexpr int kNotFound = 16777215;

// The smallest offset a >= from that starts a line (offset 0 or byte a - 1 is NUL)
// whose first byte is b.
int findLineStartingWith(const ScriptImage& image, int from, char b);
// The smallest offset i >= from where "}:" is followed by `name` and a NUL (ASCII case
// ignored). The name is cut at its first "(".
int findNamedBlockEnd(const ScriptImage& image, int from, std::string_view name);
// The same with "{:", comparing over the length of the name only.
int findNamedBlockStart(const ScriptImage& image, int from, std::string_view name);
// The smallest offset i > from whose byte is b; `from` itself when there is none.
int findByteAfter(const ScriptImage& image, int from, char b);
// The offset just past the NUL that ends the line holding `from` (the image size
// when that line has no NUL).
int nextLineStart(const ScriptImage& image, int from);
// The first offset p where ":" is followed by `label` and a NUL (ASCII case ignored,
// both bytes of a Shift-JIS character compared exactly); kNotFound when none.
int findLabel(const ScriptImage& image, std::string_view label);
// The 1-based number of the line holding byte `offset`, as the game maker's editor
// counts it (one line per NUL before it).
int lineNumberAt(const ScriptImage& image, int offset);

}  // namespace varnel
