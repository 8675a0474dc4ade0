#pragma once
// The page of text in the message window: 20 rows of 100 half-width columns of
// Shift-JIS bytes, and a colour index per column (always 0 today, kept because
// saved games carry it).

#include <array>
#include <cstdint>
#include <string_view>

namespace varnel {

constexpr int kTextGridRows = 20;
constexpr int kTextGridColumns = 100;

struct TextGrid {
    // A two-byte character takes two consecutive bytes; 0 is an empty column.
    std::array<std::array<char, kTextGridColumns>, kTextGridRows> text{};
    std::array<std::array<uint8_t, kTextGridColumns>, kTextGridRows> colour{};

    void clear()
    {
        for (auto& row : text) row.fill('\0');
        for (auto& row : colour) row.fill(0);
    }
    // Stores one character of 1 or 2 bytes at (row, column); a one-byte character
    // clears the column after it. Places outside the grid store nothing: the
    // script is expected to break pages before them.
    bool store(int row, int column, std::string_view character)
    {
        if (row < 0 || row >= kTextGridRows || column < 0 || column + 1 >= kTextGridColumns || character.empty())
            return false;
        auto& line = text[static_cast<size_t>(row)];
        line[static_cast<size_t>(column)] = character[0];
        line[static_cast<size_t>(column + 1)] = character.size() > 1 ? character[1] : '\0';
        return true;
    }
    // The bytes of a row up to its first empty column (the speaker name in row 0).
    std::string_view rowText(int row) const
    {
        if (row < 0 || row >= kTextGridRows) return {};
        const auto& line = text[static_cast<size_t>(row)];
        size_t n = 0;
        while (n < line.size() && line[n] != '\0') ++n;
        return std::string_view(line.data(), n);
    }
};

}  // namespace varnel
