#include "text/Bidi.h"

#include <algorithm>

// A first cut: strong letters of the Hebrew and Arabic blocks read right to left, everything else left to
// right. The full algorithm, with the database's classes, replaces it.

namespace bidi {

BidiClass classOf(char32_t code) noexcept {
    if (code >= 0x0590 && code <= 0x05FF) {
        return BidiClass::R;
    }
    if (code >= 0x0600 && code <= 0x06FF) {
        return BidiClass::AL;
    }
    if (code >= U'0' && code <= U'9') {
        return BidiClass::EN;
    }
    return code > 0x10FFFF ? BidiClass::ON : BidiClass::L;
}

bool needsReordering(std::u32string_view codes) noexcept {
    return std::any_of(codes.begin(), codes.end(), [](char32_t code) {
        const BidiClass type = classOf(code);
        return type == BidiClass::R || type == BidiClass::AL || type == BidiClass::AN;
    });
}

std::vector<std::uint8_t> resolveLevels(std::span<const BidiClass> classes, Direction direction,
                                        std::uint8_t* paragraphLevel) {
    const std::uint8_t base = direction == Direction::RightToLeft ? 1 : 0;
    if (paragraphLevel != nullptr) {
        *paragraphLevel = base;
    }
    std::vector<std::uint8_t> levels(classes.size(), base);
    for (std::size_t i = 0; i < classes.size(); ++i) {
        if (classes[i] == BidiClass::R || classes[i] == BidiClass::AL) {
            levels[i] = 1;
        }
    }
    return levels;
}

std::vector<std::uint8_t> resolveLevels(std::u32string_view codes, Direction direction,
                                        std::uint8_t* paragraphLevel) {
    std::vector<BidiClass> classes(codes.size());
    std::transform(codes.begin(), codes.end(), classes.begin(), classOf);
    return resolveLevels(classes, direction, paragraphLevel);
}

std::vector<std::size_t> visualOrder(std::span<const std::uint8_t> levels) {
    std::vector<std::size_t> order(levels.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    if (levels.empty()) {
        return order;
    }
    const std::uint8_t highest = *std::max_element(levels.begin(), levels.end());
    std::uint8_t lowestOdd = 255;
    for (const std::uint8_t level : levels) {
        if (level % 2 == 1) {
            lowestOdd = std::min(lowestOdd, level);
        }
    }
    for (std::uint8_t level = highest; level >= lowestOdd && level > 0; --level) {
        for (std::size_t i = 0; i < order.size();) {
            if (levels[order[i]] < level) {
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end < order.size() && levels[order[end]] >= level) {
                ++end;
            }
            std::reverse(order.begin() + static_cast<std::ptrdiff_t>(i),
                         order.begin() + static_cast<std::ptrdiff_t>(end));
            i = end;
        }
    }
    return order;
}

char32_t mirrored(char32_t code) noexcept {
    switch (code) {
    case U'(':
        return U')';
    case U')':
        return U'(';
    case U'<':
        return U'>';
    case U'>':
        return U'<';
    case U'[':
        return U']';
    case U']':
        return U'[';
    default:
        return code;
    }
}

} // namespace bidi
