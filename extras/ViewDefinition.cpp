#include "extras/ViewDefinition.h"

#include <algorithm>
#include <optional>

#include "graphics/Surfaces.h"

namespace varnel {

namespace {

bool skipped(const std::string& text) { return text.empty() || text == "{"; }
bool isSection(const std::string& text) { return !text.empty() && text[0] == ':'; }

bool allDigits(std::string_view s)
{
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

std::string quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

// Every place and size of a view lies on the 800 x 600 screen: a value beyond it means
// nothing there, and the sums the viewer works out with it (a corner plus a size, a
// digit's place) must stay far from the int range's ends. True when it was changed.
bool clipTo(int& v, int limit)
{
    const int c = std::clamp(v, 0, limit);
    if (c == v) return false;
    v = c;
    return true;
}

// A point; -1, -1 is kept as the mark of an absent one unless `canBeAbsent` is false
// (a size, a rectangle's corner).
bool clipPoint(int& x, int& y, bool canBeAbsent = true)
{
    if (canBeAbsent && x == -1 && y == -1) return false;
    const bool changed = clipTo(x, kScreenWidth);
    return clipTo(y, kScreenHeight) || changed;
}

// A rectangle's corners; an absent one (all -1) stays absent.
bool clipRect(ViewRect& r)
{
    if (!r.present()) return false;
    const bool first = clipPoint(r.x0, r.y0, false);
    return clipPoint(r.x1, r.y1, false) || first;
}

// Reads one section; `at` is the index of its ":" line and ends after the last line
// the section owns (at the next section line, or past the bad line's section).
class SectionReader {
public:
    SectionReader(const std::vector<DefinitionLine>& lines, size_t& at, ViewDefinition& out)
        : lines_(lines), at_(at), out_(out)
    {
    }

    void read()
    {
        const DefinitionLine& head = lines_[at_++];
        const std::string name = head.text.substr(1);
        if (name == "VIEW_0") {
            readMenuSection(head);
            return;
        }
        View view;
        view.name = name;
        view.line = head.number;
        if (readViewBlock(view) && readSets(view)) {
            // Set blocks beyond SET would otherwise vanish without a word.
            while (at_ < lines_.size() && skipped(lines_[at_].text)) ++at_;
            if (at_ < lines_.size() && !isSection(lines_[at_].text))
                cut(lines_[at_].number, "more set blocks than SET " + std::to_string(view.setCount) +
                                            ": the rest of :" + view.name + " is not read");
        }
        // Whatever stopped the reading, the count is the sets there are.
        view.setCount = static_cast<int>(view.sets.size());
        out_.views.push_back(std::move(view));
        skipToNextSection();
    }

private:
    const std::vector<DefinitionLine>& lines_;
    size_t& at_;
    ViewDefinition& out_;

    void bad(int line, std::string message) { out_.problems.push_back({line, false, std::move(message)}); }
    void cut(int line, std::string message) { out_.problems.push_back({line, true, std::move(message)}); }

    void clipped(const DefinitionLine& l, std::string_view key, bool changed)
    {
        if (changed) cut(l.number, std::string(key) + " is clipped to the screen (0-800, 0-600)");
    }

    void skipToNextSection()
    {
        while (at_ < lines_.size() && !isSection(lines_[at_].text)) ++at_;
    }

    int lastLine() const { return lines_.empty() ? 0 : lines_.back().number; }

    // The next line that is not skipped, or null at the end or at a section line.
    const DefinitionLine* nextLine()
    {
        while (at_ < lines_.size() && skipped(lines_[at_].text)) ++at_;
        if (at_ >= lines_.size() || isSection(lines_[at_].text)) return nullptr;
        return &lines_[at_++];
    }

    // Splits "KEY:VALUE"; false (reported) when there is no key before a ":".
    bool keyAndValue(const DefinitionLine& l, std::string_view& key, std::string_view& value)
    {
        const std::string_view text = l.text;
        const size_t colon = text.find(':');
        if (colon == std::string_view::npos || colon == 0) {
            bad(l.number, quoted(text) + " is not KEY:VALUE");
            return false;
        }
        key = text.substr(0, colon);
        value = text.substr(colon + 1);
        return true;
    }

    // `count` numbers from the fields, or nullopt (reported) when one is missing or not a number.
    std::optional<std::vector<int>> numbers(const DefinitionLine& l, std::string_view key, std::string_view value,
                                            size_t count, size_t optional = 0)
    {
        const std::vector<std::string_view> fields = definitionFields(value);
        std::vector<int> out;
        for (size_t i = 0; i < fields.size() && i < count + optional; ++i) {
            if (i >= count && fields[i].empty() && i + 1 == fields.size()) break;  // a trailing comma
            std::optional<int> v = definitionNumber(fields[i]);
            if (!v) {
                bad(l.number, std::string(key) + ": " + quoted(fields[i]) + " is not a number");
                return std::nullopt;
            }
            out.push_back(*v);
        }
        if (out.size() < count) {
            bad(l.number, std::string(key) + " needs " + std::to_string(count) + " numbers");
            return std::nullopt;
        }
        return out;
    }

    // "M" d or "P" n: rectangle, then optionally first and last set (and for pages the target).
    bool button(const DefinitionLine& l, std::string_view key, std::string_view value, ViewButton& b, bool page,
                int number)
    {
        std::optional<std::vector<int>> v = numbers(l, key, value, 4, page ? 3 : 2);
        if (!v) return false;
        if (v->size() == 5) {
            bad(l.number, std::string(key) + ": a first set needs a last set after it");
            return false;
        }
        b = ViewButton{};
        b.defined = true;
        b.rect = ViewRect{(*v)[0], (*v)[1], (*v)[2], (*v)[3]};
        clipped(l, key, clipRect(b.rect));
        if (v->size() >= 6) {
            b.firstSet = (*v)[4];
            b.lastSet = (*v)[5];
        }
        b.target = v->size() >= 7 ? (*v)[6] : number;
        return true;
    }

    // A key "M" + one digit: the digit, or -1.
    static int menuNumber(std::string_view key)
    {
        return key.size() == 2 && key[0] == 'M' && key[1] >= '0' && key[1] <= '9' ? key[1] - '0' : -1;
    }

    bool blockEnded(const DefinitionLine* l, const std::string& what)
    {
        if (l) return false;
        const int line = at_ < lines_.size() ? lines_[at_].number : lastLine();
        bad(line, what + " has no '}'");
        return true;
    }

    void readMenuSection(const DefinitionLine& head)
    {
        if (out_.hasMenuSection) {
            cut(head.number, "a second :VIEW_0 is not read");
            skipToNextSection();
            return;
        }
        out_.hasMenuSection = true;
        for (;;) {
            const DefinitionLine* l = nextLine();
            if (blockEnded(l, ":VIEW_0")) break;
            if (l->text == "}") break;
            std::string_view key, value;
            if (!keyAndValue(*l, key, value)) continue;
            if (key.empty() || key[0] != 'M') continue;  // only the menu buttons are used here
            const int d = menuNumber(key);
            if (d < 0) {
                if (key != "MUSIC") bad(l->number, "menu buttons are M0 to M9, not " + quoted(key));
                continue;
            }
            button(*l, key, value, out_.sharedMenus[static_cast<size_t>(d)], false, d);
        }
        skipToNextSection();
    }

    // The view's own block; false when it has no end. A bad line is reported and
    // passed over: the keys after it (EXIT above all) must still count.
    bool readViewBlock(View& view)
    {
        for (;;) {
            const DefinitionLine* l = nextLine();
            if (blockEnded(l, ":" + view.name)) return false;
            if (l->text == "}") return true;
            std::string_view key, value;
            if (keyAndValue(*l, key, value)) viewKey(view, *l, key, value);
        }
    }

    bool viewKey(View& view, const DefinitionLine& l, std::string_view key, std::string_view value)
    {
        const std::vector<std::string_view> fields = definitionFields(value);
        auto rect = [&](ViewRect& r) {
            std::optional<std::vector<int>> v = numbers(l, key, value, 4);
            if (!v) return false;
            r = ViewRect{(*v)[0], (*v)[1], (*v)[2], (*v)[3]};
            clipped(l, key, clipRect(r));
            return true;
        };
        if (key == "TYPE") {
            std::optional<std::vector<int>> v = numbers(l, key, value, 1);
            if (!v) return false;
            if ((*v)[0] < 0 || (*v)[0] > 3) {
                bad(l.number, "TYPE is 0, 1, 2 or 3, not " + std::to_string((*v)[0]));
                return false;
            }
            view.type = static_cast<ViewType>((*v)[0]);
            return true;
        }
        if (key == "GRA") {
            view.normal = std::string(fields[0]);
            view.highlighted = fields.size() > 1 ? std::string(fields[1]) : std::string();
            return true;
        }
        if (key == "PLATE") return view.plate = std::string(fields[0]), true;
        if (key == "PLATE2") return view.plate2 = std::string(fields[0]), true;
        if (key == "PER_NUM") return view.perNum = std::string(fields[0]), true;
        if (key == "SET") {
            std::optional<std::vector<int>> v = numbers(l, key, value, 1);
            if (!v) return false;
            if ((*v)[0] < 0) {
                bad(l.number, "SET cannot be negative");
                return false;
            }
            view.setCount = (*v)[0];
            if (view.setCount > kMaxViewSets) {
                cut(l.number, "SET " + std::to_string(view.setCount) + ": only " + std::to_string(kMaxViewSets) +
                                  " sets are read");
                view.setCount = kMaxViewSets;
            }
            return true;
        }
        if (key == "MUSIC") {
            std::optional<std::vector<int>> v = numbers(l, key, value, 1);
            if (v) view.music = (*v)[0];
            return v.has_value();
        }
        if (key == "THM_SIZE" || key == "PER_POS") {
            std::optional<std::vector<int>> v = numbers(l, key, value, 2);
            if (!v) return false;
            int& x = key == "THM_SIZE" ? view.thumbWidth : view.perX;
            int& y = key == "THM_SIZE" ? view.thumbHeight : view.perY;
            x = (*v)[0];
            y = (*v)[1];
            clipped(l, key, clipPoint(x, y, key == "PER_POS"));
            return true;
        }
        if (key == "NEXT") return rect(view.next);
        if (key == "PREV") return rect(view.prev);
        if (key == "EXIT") return rect(view.exit);
        if (key == "CAPTION") return rect(view.caption);
        if (key.size() >= 2 && key.size() <= 3 && key[0] == 'P' && allDigits(key.substr(1))) {
            const int n = *definitionNumber(key.substr(1));
            if (n >= kViewPageButtons) {
                bad(l.number, "page buttons are P0 to P17, not " + quoted(key));
                return false;
            }
            return button(l, key, value, view.pages[static_cast<size_t>(n)], true, n);
        }
        if (const int d = menuNumber(key); d >= 0) return button(l, key, value, view.menus[static_cast<size_t>(d)], false, d);
        if (allDigits(key) && key.size() <= 2) {
            const int n = *definitionNumber(key);
            if (n < 1 || n > kViewItemCount) {
                bad(l.number, "items are numbered 1 to 50, not " + quoted(key));
                return false;
            }
            std::optional<std::vector<int>> v = numbers(l, key, value, 2);
            if (!v) return false;
            int& x = view.itemX[static_cast<size_t>(n)];
            int& y = view.itemY[static_cast<size_t>(n)];
            x = (*v)[0];
            y = (*v)[1];
            clipped(l, key, clipPoint(x, y));
            return true;
        }
        bad(l.number, "unknown key " + quoted(key));
        return false;
    }

    // The set blocks; false when a block has no end or the sets run out before SET.
    bool readSets(View& view)
    {
        for (int k = 0; k < view.setCount; ++k) {
            ViewSet set;
            while (at_ < lines_.size() && skipped(lines_[at_].text)) ++at_;
            set.line = at_ < lines_.size() ? lines_[at_].number : lastLine();
            if (at_ >= lines_.size() || isSection(lines_[at_].text)) {
                bad(set.line, ":" + view.name + " ends after " + std::to_string(k) + " of its " +
                                  std::to_string(view.setCount) + " sets");
                view.setCount = k;
                return false;
            }
            const bool whole = readSet(view, set);
            view.sets.push_back(std::move(set));
            if (!whole) {
                view.setCount = k + 1;
                return false;
            }
        }
        return true;
    }

    // One set block; false when it has no end. A bad line is reported and passed over.
    bool readSet(View& view, ViewSet& set)
    {
        int count = 0;
        for (;;) {
            const DefinitionLine* l = nextLine();
            if (blockEnded(l, "a set of :" + view.name)) return false;
            if (l->text == "}") return true;
            if (++count > kMaxSetLines) {
                // The rest of an overlong set is left out up to its "}".
                cut(l->number, "a set holds at most 51 lines; the rest of this set is not read");
                for (;;) {
                    const DefinitionLine* rest = nextLine();
                    if (blockEnded(rest, "a set of :" + view.name)) return false;
                    if (rest->text == "}") return true;
                }
            }
            std::string_view key, value;
            if (!keyAndValue(*l, key, value)) continue;
            if (key == "GRA") {
                const std::vector<std::string_view> fields = definitionFields(value);
                set.normal = std::string(fields[0]);
                set.highlighted = fields.size() > 1 ? std::string(fields[1]) : std::string();
                continue;
            }
            std::optional<int> n = allDigits(key) && key.size() <= 2 ? definitionNumber(key) : std::nullopt;
            if (!n || *n < 1 || *n > kViewItemCount) {
                bad(l->number, "a set line is GRA or an item 1 to 50, not " + quoted(key));
                continue;
            }
            ViewItem item;
            item.defined = true;
            item.line = l->number;
            if (readItem(view, *l, value, item)) set.items[static_cast<size_t>(*n)] = std::move(item);
        }
    }

    bool readItem(View& view, const DefinitionLine& l, std::string_view value, ViewItem& item)
    {
        switch (view.type) {
            case ViewType::Pictures: {
                item.firstPicture = static_cast<int>(view.pictures.size());
                for (std::string_view name : definitionFields(value)) {
                    if (name.empty()) continue;
                    if (static_cast<int>(item.pictures.size()) == kMaxItemPictures) {
                        cut(l.number, "an item holds at most 50 pictures; the rest are not read");
                        break;
                    }
                    item.pictures.emplace_back(name);
                    view.pictures.emplace_back(name);
                }
                return true;
            }
            case ViewType::Scenes: {
                // The caption may hold commas of its own: it is the rest of the line.
                const std::vector<std::string_view> fields = definitionFields(value);
                std::optional<int> flag = definitionNumber(fields[0]);
                if (!flag || *flag < 0 || *flag > 999) {
                    bad(l.number, "a scene item starts with its E flag (0 to 999), not " + quoted(fields[0]));
                    return false;
                }
                if (fields.size() < 2 || fields[1].empty()) {
                    bad(l.number, "a scene item needs a script after its E flag");
                    return false;
                }
                item.eFlag = *flag;
                const std::string_view script = fields[1];
                const size_t colon = script.find(':');
                item.script = std::string(script.substr(0, colon));
                if (colon != std::string_view::npos) {
                    item.label = std::string(script.substr(colon + 1));
                    item.hasLabel = true;
                }
                if (fields.size() > 2) item.caption = std::string(fields[2]);
                return true;
            }
            default:
                return true;  // a music item: its number is all that counts
        }
    }
};

}  // namespace

const View* ViewDefinition::find(std::string_view name) const
{
    for (const View& v : views)
        if (v.name == name) return &v;
    return nullptr;
}

ViewDefinition readViewDefinition(std::string_view bytes)
{
    ViewDefinition out;
    const std::vector<DefinitionLine> lines = definitionLines(bytes);
    size_t at = 0;
    bool strayReported = false;
    while (at < lines.size()) {
        if (isSection(lines[at].text)) {
            SectionReader(lines, at, out).read();
            continue;
        }
        // Lines outside every section mean nothing; the first is named once.
        if (!skipped(lines[at].text) && !strayReported) {
            out.problems.push_back({lines[at].number, true, "a line outside every section is not read"});
            strayReported = true;
        }
        ++at;
    }
    return out;
}

}  // namespace varnel
