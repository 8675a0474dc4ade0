#pragma once
// The panic screen: "panic.bmp" from the game folder over everything, all sound
// muted, until the next click puts the game back as it was.

namespace varnel {

class Engine;

void showPanic(Engine& engine);
void closePanic(Engine& engine);
bool panicShown(const Engine& engine);

}  // namespace varnel
