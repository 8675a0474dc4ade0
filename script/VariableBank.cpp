/*
 * Reads and writes the flag banks, integer pages and string variables of a VariableBank, choosing
 * the array by enum and checking every index, so a script number out of range never reaches memory
 * outside the array.
 */
#include "script/VariableBank.h"

#include "script/ScriptText.h"

namespace varnel {

bool getFlag(const VariableBank& vars, FlagBank bank, int n)
{
    switch (bank) {
    case FlagBank::F: return testFlag(vars.F, n);
    case FlagBank::E: return testFlag(vars.E, n);
    case FlagBank::T: return testFlag(vars.T, n);
    // The gallery and scene banks pass their 2000-flag limit, so bits 2000 to 2047 of their 256
    // bytes are never reached.
    case FlagBank::Gallery: return testFlag(vars.galleryFlags, n, kGalleryFlagCount);
    case FlagBank::Scene: return testFlag(vars.sceneFlags, n, kSceneFlagCount);
    }
    return false;
}

void setFlag(VariableBank& vars, FlagBank bank, int n, bool on)
{
    switch (bank) {
    case FlagBank::F: setFlag(vars.F, n, on); break;
    case FlagBank::E: setFlag(vars.E, n, on); break;
    case FlagBank::T: setFlag(vars.T, n, on); break;
    case FlagBank::Gallery: setFlag(vars.galleryFlags, n, on, kGalleryFlagCount); break;
    case FlagBank::Scene: setFlag(vars.sceneFlags, n, on, kSceneFlagCount); break;
    }
}

namespace {

template <size_t N>
int32_t readSlot(const std::array<int32_t, N>& page, int n)
{
    // An index outside the page reads 0, as S[200] does on the 200-entry page.
    return n >= 0 && static_cast<size_t>(n) < N ? page[static_cast<size_t>(n)] : 0;
}

template <size_t N>
void writeSlot(std::array<int32_t, N>& page, int n, int32_t value)
{
    // An index outside the page is dropped without a write.
    if (n >= 0 && static_cast<size_t>(n) < N) page[static_cast<size_t>(n)] = value;
}

}  // namespace

int32_t getInt(const VariableBank& vars, IntPage page, int n)
{
    switch (page) {
    case IntPage::V: return readSlot(vars.V, n);
    case IntPage::S: return readSlot(vars.S, n);
    case IntPage::G: return readSlot(vars.G, n);
    }
    return 0;
}

void setInt(VariableBank& vars, IntPage page, int n, int32_t value)
{
    switch (page) {
    case IntPage::V: writeSlot(vars.V, n, value); break;
    case IntPage::S: writeSlot(vars.S, n, value); break;
    case IntPage::G: writeSlot(vars.G, n, value); break;
    }
}

std::string_view getString(const VariableBank& vars, int n)
{
    if (n < 0 || n >= kStringVarCount) return {};
    // The view points into the field itself, so a later setString on the same slot changes what it
    // shows.
    return fieldText(vars.strings[static_cast<size_t>(n)]);
}

void setString(VariableBank& vars, int n, std::string_view text)
{
    if (n < 0 || n >= kStringVarCount) return;
    // copyToField cuts the text to at most 63 bytes of whole characters and pads the rest of the
    // field with NULs.
    copyToField(vars.strings[static_cast<size_t>(n)], text);
}

}  // namespace varnel
