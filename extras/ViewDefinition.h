#pragma once
// The gallery definition, the script entry "view": sections ":" + view name, each a
// block of KEY:VALUE lines up to "}", followed (except in ":VIEW_0") by SET further
// blocks, the sets (pages), of at most 51 lines each. Every line is upper-cased before
// it is looked at; empty lines and lines "{" are skipped everywhere.
//
// ":VIEW_0" holds the menu buttons every view shares. A bad line (an unknown key, a
// comment, a number that is none) is reported and passed over, and the reading goes
// on with the next line; a block without its "}" ends its section there.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "extras/DefinitionText.h"

namespace varnel {

constexpr int kViewItemCount = 50;    // items 1-50 on a page
constexpr int kViewPageButtons = 18;  // "P0"-"P17"
constexpr int kViewMenuButtons = 10;  // "M0"-"M9"
constexpr int kMaxViewSets = 100;     // page buttons name sets 0-99
constexpr int kMaxSetLines = 51;      // "GRA" and 50 items
constexpr int kMaxItemPictures = 50;

enum class ViewType : int { Pictures = 0, Scenes = 1, MusicWithThumbnails = 2, Music = 3 };

// An absent rectangle is all -1 and is never hit.
struct ViewRect {
    int x0 = -1, y0 = -1, x1 = -1, y1 = -1;
    bool present() const { return x0 != -1 || y0 != -1 || x1 != -1 || y1 != -1; }
};

struct ViewButton {
    bool defined = false;
    ViewRect rect;
    int firstSet = 0;  // active on sets firstSet-lastSet
    int lastSet = 99;
    int target = -1;   // page buttons: the set a click shows (its own number when not given)
};

struct ViewItem {
    bool defined = false;
    int line = 0;                       // where the definition gives it
    std::vector<std::string> pictures;  // type 0: picture names, at most 50
    int firstPicture = 0;               // type 0: the view-wide number of the first of them
    int eFlag = -1;                     // type 1: the E flag that unlocks the scene
    std::string script;                 // type 1: script name
    std::string label;                  // type 1: label after ":" in the script field, or ""
    bool hasLabel = false;
    std::string caption;                // type 1: shown while hovered
};

struct ViewSet {
    int line = 0;
    std::string normal, highlighted;                    // "GRA"; empty: the view's
    std::array<ViewItem, kViewItemCount + 1> items{};  // 1-50; [0] unused
};

struct View {
    std::string name;  // without the colon, upper-cased
    int line = 0;      // the ":" + name line
    ViewType type = ViewType::Pictures;
    std::string normal, highlighted;  // "GRA"
    std::string plate, plate2, perNum;
    int setCount = 0;  // "SET", lowered to the sets really read: always sets.size()
    int music = -1;    // "MUSIC"; -1 when not given
    int thumbWidth = -1, thumbHeight = -1;
    ViewRect next, prev, exit, caption;
    int perX = -1, perY = -1;
    std::array<ViewButton, kViewPageButtons> pages{};
    std::array<ViewButton, kViewMenuButtons> menus{};      // "M" keys of the view's own block
    std::array<int, kViewItemCount + 1> itemX{}, itemY{};  // -1 when the item has no position
    std::vector<ViewSet> sets;

    // Type 0: every picture name of the view in definition order; an item's pictures
    // are numbered from its `firstPicture` on. This order is the view's gallery numbering.
    std::vector<std::string> pictures;

    View() { itemX.fill(-1), itemY.fill(-1); }

    // Whether EXIT is a rectangle of the screen a pointer can reach.
    bool exitReachable() const { return exit.present() && exit.x1 > exit.x0 && exit.y1 > exit.y0; }
};

struct ViewDefinition {
    bool hasMenuSection = false;
    std::array<ViewButton, kViewMenuButtons> sharedMenus{};  // ":VIEW_0"
    std::vector<View> views;                                  // every other section, in order
    std::vector<DefinitionProblem> problems;                  // in line order

    // The first view of that name (upper-cased, without the colon), or null.
    const View* find(std::string_view name) const;
};

ViewDefinition readViewDefinition(std::string_view bytes);

}  // namespace varnel
