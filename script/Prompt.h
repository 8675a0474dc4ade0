#pragma once
// The yes/no prompt: a darkened strip across the screen with a question and the
// answers "はい" and "いいえ". Kinds: 1 quick load, 2 leave the extras, 3 return to
// the title. While it is shown the story waits and most input goes to it.

#include <string_view>

#include "graphics/Surface.h"
#include "platform/Platform.h"

namespace varnel {

class Engine;

constexpr int kPromptQuickLoad = 1;
constexpr int kPromptLeaveExtras = 2;
constexpr int kPromptReturnToTitle = 3;

constexpr int kPromptTop = 150;
constexpr int kPromptHeight = 88;

struct PromptState {
    bool yesHighlighted = false;
    Surface saved;  // the frame's strip under the prompt, put back by the answer
    Surface strip;  // the darkened strip with the question, without the answers
};

// Shows the question (Shift-JIS) for a prompt kind; nothing when a prompt is shown already.
void showPrompt(Engine& engine, std::string_view question, int kind);
// Pointer moves while the prompt is shown: "はい" lights under the pointer.
void onPromptHover(Engine& engine, int x, int y);
// Answers the prompt: yes when "はい" is lit and the button is not the right one.
// `immediate` leaves the picture alone (the answer changes the whole screen anyway).
void answerPrompt(Engine& engine, MouseButton button, bool immediate);
// Keys while the prompt is shown: Left/Right/Up/Down/Tab move between the answers,
// Enter answers the lit one, Escape answers no.
void onPromptKey(Engine& engine, Key key);

// The darkening of the strip: the first and last 16 rows fade in from their edge,
// row i (from the edge) multiplied by (255 - 12i) / 256, the rows between by 63 / 256.
void darkenPromptStrip(Surface& strip);

}  // namespace varnel
