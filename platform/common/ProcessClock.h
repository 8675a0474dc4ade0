#pragma once
// How long the process has been running, counted from the moment the system
// started it (before the dynamic loader ran), for start-up figures in the trace.

namespace varnel {

// Milliseconds since the process was started; -1 when the system does not say.
// The system counts the start in scheduler ticks, so the figure is good to
// about 10 ms.
double millisecondsSinceProcessStart();

}  // namespace varnel
