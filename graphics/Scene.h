#pragma once
// The scene: composing background, overlay and sprites into SceneSurface, the screen
// update that lays the message window over it and runs a transition, the sprite
// command with its cache, composite sprites, and the scene commands of the scripts.

#include <string_view>

namespace varnel {

class Engine;
struct EngineState;

// Start-up: cache slot names "0", the sprite layout table, the composite definitions
// from "_sprset", the overlay defaults S020 = 250 and S021 = 550.
void InitScene(Engine& engine);

// The built-in layout (x centres 400 | 250, 550 | 200, 400, 600 | 100, 300, 500, 700,
// tops 0) into S080-S099, then the game definition's TACHI_DEFAULT over S080-S089.
void InstallSpriteLayout(EngineState& state);

// Reads the "_sprset" entry (through the auxiliary image) into the composite list.
void ReadCompositeDefinitions(Engine& engine);

// BackgroundSurface, the overlay and the sprites into SceneSurface.
void ComposeScene(Engine& engine);

// Compose, apply the colour filter, build FrameSurface with the message window and
// bring it on screen with transition `transition`.
void UpdateScreen(Engine& engine, int transition);

// The sprite command on a list of up to five names ("-" keeps a position, a last field
// of digits is the transition number); loads the pictures into the cache and returns
// the transition number. Presents nothing.
int SpriteCommand(Engine& engine, std::string_view list);

// Draws the composite "#NAME" from the "_sprset" definitions into SceneSurface.
void DrawCompositeSprite(Engine& engine, std::string_view name, int x, int y);

// The scene commands; `argument` is the text after the keyword.
// "gra " (deferred = false) and "grb " (deferred = true).
void PictureCommand(Engine& engine, std::string_view argument, bool deferred);
void BackgroundCommand(Engine& engine, std::string_view argument);    // "bg "
void SpritesCommand(Engine& engine, std::string_view argument);       // "spr "
void ClearSpritesCommand(Engine& engine, std::string_view argument);  // "clrb"
void OverlayCommand(Engine& engine, std::string_view argument);       // "ovr"
void PartsLoadCommand(Engine& engine, std::string_view argument);     // "partsload "
void PartsSetCommand(Engine& engine, std::string_view argument);      // "ptset "
void DirectCommand(Engine& engine, std::string_view argument);        // "direct "
void FixCommand(Engine& engine);                                      // "fix"
void WipeSetCommand(Engine& engine, std::string_view argument);       // "wipeset "

}  // namespace varnel
