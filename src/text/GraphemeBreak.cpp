/*
 * Decides where extended grapheme clusters break, using the generated property tables. pairRule
 * says what two adjacent properties decide by themselves. breaksBefore walks forward, carrying in
 * BreakState the pictographic, ZWJ and regional-indicator history that the Depends pairs need.
 * settledBoundaryAtOrBefore walks back through a CodePointReader until a pair breaks by itself,
 * which gives a point where a forward walk can start from a fresh BreakState.
 */
#include "text/GraphemeBreak.h"

#include "text/GraphemeBreakTables.h"

namespace grapheme {

namespace {

// What the two code points around a position say of it. Depends: the text before them decides (an emoji
// ZWJ sequence, or the parity of a run of regional indicators).
enum class Rule { Break, Join, Depends };

constexpr bool isControl(Property p) noexcept {
    return p == Property::Control || p == Property::CR || p == Property::LF;
}

constexpr Rule pairRule(Property before, Property after) noexcept {
    using enum Property;
    // CR LF has to be checked before the control rule, because both CR and LF count as controls.
    if (before == CR && after == LF) {
        return Rule::Join;
    }
    if (isControl(before) || isControl(after)) {
        return Rule::Break;
    }
    // Hangul syllables of jamo.
    if (before == L && (after == L || after == V || after == LV || after == LVT)) {
        return Rule::Join;
    }
    if ((before == LV || before == V) && (after == V || after == T)) {
        return Rule::Join;
    }
    if ((before == LVT || before == T) && after == T) {
        return Rule::Join;
    }
    // Extend, ZWJ and SpacingMark join whatever precedes them, and Prepend joins whatever follows
    // it, but only once the control and Hangul rules have not decided first.
    if (after == Extend || after == ZWJ || after == SpacingMark || before == Prepend) {
        return Rule::Join;
    }
    if ((before == ZWJ && after == ExtendedPictographic) ||
        (before == RegionalIndicator && after == RegionalIndicator)) {
        return Rule::Depends;
    }
    return Rule::Break;
}

Property propertyAt(CodePointReader& reader, std::size_t offset) noexcept {
    return propertyOf(reader.at(offset).code);
}

} // namespace

std::string_view unicodeVersion() noexcept {
    return tables::unicodeVersion;
}

Property propertyOf(char32_t code) noexcept {
    // Printable ASCII is Other; tab, the other C0 codes and DEL are Control.
    if (code < 0x80) {
        if (code >= 0x20 && code < 0x7F) {
            return Property::Other;
        }
        return code == '\r' ? Property::CR : code == '\n' ? Property::LF : Property::Control;
    }
    // Past the tables, anything above U+10FFFF, including invalidByte, is Control and the rest is
    // Other.
    if (code >= tables::tableEnd) {
        return code > 0x10FFFF ? Property::Control : Property::Other;
    }
    constexpr char32_t blockMask = (char32_t(1) << tables::blockShift) - 1;
    // This is a two-stage lookup: the high bits choose a row through blockOf, and the low
    // blockShift bits index into that row.
    return static_cast<Property>(
        tables::properties[tables::blockOf[code >> tables::blockShift]][code & blockMask]);
}

bool breaksBefore(BreakState& state, Property next) noexcept {
    bool boundary = true;
    if (state.started) {
        switch (pairRule(state.previous, next)) {
        case Rule::Break:
            break;
        case Rule::Join:
            boundary = false;
            break;
        case Rule::Depends:
            // For regional indicators RI RI RI, oddRegional is true before the second one (no
            // break) and false before the third (break), so flags pair up.
            boundary = state.previous == Property::ZWJ ? !state.pictographicJoiner : !state.oddRegional;
            break;
        }
    }
    // This reads state.pictographic before the next line replaces it, so the joiner flag reflects
    // the text that came before this ZWJ.
    state.pictographicJoiner = next == Property::ZWJ && state.pictographic;
    state.pictographic =
        next == Property::ExtendedPictographic || (state.pictographic && next == Property::Extend);
    // The flag toggles on each regional indicator and clears on anything else.
    state.oddRegional = next == Property::RegionalIndicator && !state.oddRegional;
    state.previous = next;
    state.started = true;
    return boundary;
}

bool breaksAlone(Property before, Property after) noexcept {
    return pairRule(before, after) == Rule::Break;
}

std::size_t settledBoundaryAtOrBefore(CodePointReader& reader, std::size_t offset) noexcept {
    const std::size_t begin = reader.begin();
    // begin() and end() are taken to be boundaries already, so offsets at them or outside them
    // come back unchanged.
    if (offset >= reader.end() || offset <= begin) {
        return offset;
    }
    Property after = propertyAt(reader, offset);
    while (offset > begin) {
        const std::size_t start = reader.startBefore(offset);
        const Property before = propertyAt(reader, start);
        // Join and Depends pairs both keep reading back, so a run of flags or an emoji ZWJ
        // sequence is crossed whole. The start >= offset test ends the loop if the reader gives no
        // earlier start.
        if (start >= offset || pairRule(before, after) == Rule::Break) {
            break;
        }
        offset = start;
        after = before;
    }
    return offset;
}

} // namespace grapheme
