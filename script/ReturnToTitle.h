#pragma once
// Going back to the title screen: the script "STITLE" starts afresh with an empty
// call stack. Variables, flags, settings and the scene stay as they are; the title
// script sets up what it needs.

namespace varnel {

class Engine;

// The answer "yes" to the prompt "タイトルへ戻りますか？" and the click action S056 = 56.
void returnToTitle(Engine& engine);

}  // namespace varnel
