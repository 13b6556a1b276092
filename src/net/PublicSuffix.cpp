#include "net/PublicSuffix.h"

#include "net/PublicSuffixRules.h"

#include <cstdint>
#include <unordered_map>

namespace {

// The answers are libpsl's for the same list, down to its handling of empty labels, leading and trailing
// dots and addresses, so that the Linux build can check every rule of the list against it.

// A host's public suffix is looked for among its last labels only, so that a host of many labels costs no
// more than one of nine. No rule is near that long.
constexpr int suffixLabelsLooked = 9;

using RuleTable = std::unordered_map<std::string_view, std::uint8_t>;

const RuleTable& ruleTable() {
    static const RuleTable table = [] {
        RuleTable built;
        built.reserve(PublicSuffixRules::rules().size());
        for (const auto& rule : PublicSuffixRules::rules())
            built.emplace(rule.name, rule.kinds);
        return built;
    }();
    return table;
}

std::uint8_t kindsOf(std::string_view name) {
    const auto& table = ruleTable();
    const auto found = table.find(name);
    return found == table.end() ? 0 : found->second;
}

// A name is a public suffix when the list holds it and it is no exception, when the name one label shorter
// is a wildcard, or when it is a single label (a top-level domain the list does not hold is one too). A
// leading dot is passed over.
bool isPublicSuffix(std::string_view name) {
    if (name.starts_with('.'))
        name.remove_prefix(1);
    const auto firstDot = name.find('.');
    if (firstDot == std::string_view::npos)
        return true;
    if (const auto kinds = kindsOf(name); kinds != 0)
        return (kinds & PublicSuffixRules::exception) == 0;
    return (kindsOf(name.substr(firstDot + 1)) & PublicSuffixRules::wildcard) != 0;
}

// The longest tail of host that is a public suffix, taken from host as it is (a tail that starts with a dot
// keeps it). Some rules sit below a name that is none ("forgot.his.name" under "name"), so the longest tail
// is tried first.
std::string_view longestPublicSuffix(std::string_view host) {
    int dots = 0;
    for (auto end = host.size(); end > 0; --end) {
        if (host[end - 1] == '.' && ++dots == suffixLabelsLooked) {
            host.remove_prefix(end);
            break;
        }
    }
    // A name without a dot, or with one only in front, is always a public suffix: each turn finds a dot.
    while (!isPublicSuffix(host))
        host.remove_prefix(host.find('.') + 1);
    return host;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Four decimal numbers of at most 255, separated by dots, none written with a leading zero.
bool isIpv4Address(std::string_view text) {
    std::size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (at == text.size() || text[at] != '.')
                return false;
            ++at;
        }
        const auto start = at;
        int value = 0;
        while (at < text.size() && isDigit(text[at])) {
            if (at > start && text[start] == '0')
                return false;
            value = value * 10 + (text[at] - '0');
            if (value > 255)
                return false;
            ++at;
        }
        if (at == start)
            return false;
    }
    return at == text.size();
}

// Eight groups of one to four hexadecimal digits separated by colons; one "::" may stand for one or more
// groups of zeros, and an IPv4 address may stand for the last two groups. No zone, no brackets.
bool isIpv6Address(std::string_view text) {
    constexpr int groupsInAll = 8;
    constexpr int maxDigits = 4;
    std::size_t at = 0;
    if (text.starts_with(':')) {
        if (!text.starts_with("::"))
            return false;
        at = 1;
    }
    int groups = 0;
    int digits = 0;
    bool compressed = false;
    std::size_t groupStart = at;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (isHexDigit(c)) {
            if (++digits > maxDigits)
                return false;
        } else if (c == ':') {
            groupStart = at + 1;
            if (digits == 0) {
                if (compressed)
                    return false;
                compressed = true;
            } else {
                if (at + 1 == text.size() || groups == groupsInAll)
                    return false;
                ++groups;
                digits = 0;
            }
        } else if (c == '.' && groups <= groupsInAll - 2 && isIpv4Address(text.substr(groupStart))) {
            groups += 2;
            digits = 0;
            break;
        } else {
            return false;
        }
    }
    if (digits > 0) {
        if (groups == groupsInAll)
            return false;
        ++groups;
    }
    return compressed ? groups < groupsInAll : groups == groupsInAll;
}

std::string_view upToZeroByte(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

} // namespace

bool isCookieDomainAcceptable(std::string_view host, std::string_view domain) {
    host = upToZeroByte(host);
    domain = upToZeroByte(domain);
    while (domain.starts_with('.'))
        domain.remove_prefix(1);
    if (domain == host)
        return true;
    // An address matches only itself: its last numbers are no domain.
    if (isIpv4Address(host) || isIpv6Address(host))
        return false;
    if (domain.size() >= host.size() || !host.ends_with(domain) ||
        host[host.size() - domain.size() - 1] != '.')
        return false;
    return domain.size() > longestPublicSuffix(host).size();
}
