#pragma once
// The route explorer of the varnel program: --explore, --list-routes, --explore-merge,
// and the internal option a route's own process is started with.

namespace varnel::explore {

// Runs the explorer command named in the arguments and returns the exit status; -1 when
// the arguments name none (the program runs the game as usual).
int exploreCommand(int argc, char** argv);

}  // namespace varnel::explore
