/*
 * Checks isCookieDomainAcceptable answer for answer against libpsl's
 * psl_is_cookie_domain_acceptable, with libpsl loaded once from the same list file. Named cases
 * and address-like hosts assert both libpsl and the engine against a fixed expectation, so a wrong
 * expectation shows up as a libpsl failure instead of passing unnoticed. The last test reads every
 * rule name from the list and adds the xn-- form of each non-ASCII name, computed by the local
 * Punycode encoder. It then compares the two answers for every pair of related names.
 */
#include "net/PublicSuffix.h"

#include <gtest/gtest.h>

#include <libpsl.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::string_literals;

// libpsl with the list that the engine compiled in: every answer of ours must be the one it gives.
const psl_ctx_t* oracle() {
    // Loaded on the first call and kept for the whole run, then freed by psl_free at exit; it
    // stays null if the file cannot be loaded, which SetUp reports.
    static const std::unique_ptr<psl_ctx_t, decltype(&psl_free)> list{
        psl_load_file(TAMBLEWICK_PUBLIC_SUFFIX_LIST), &psl_free};
    return list.get();
}

bool oracleAnswer(const std::string& host, const std::string& domain) {
    // libpsl returns non-zero for acceptable; host and domain are passed as C strings, so each
    // ends at its first zero byte, which is what the zero-byte cases rely on.
    return psl_is_cookie_domain_acceptable(oracle(), host.c_str(), domain.c_str()) != 0;
}

class PublicSuffixTest : public ::testing::Test {
protected:
    // Stops a test before any comparison when the list did not load or holds no rules, since
    // libpsl's answers would then not reflect the list.
    void SetUp() override {
        ASSERT_NE(oracle(), nullptr) << "libpsl cannot load " << TAMBLEWICK_PUBLIC_SUFFIX_LIST;
        ASSERT_GT(psl_suffix_count(oracle()), 0);
    }
};

struct Case {
    const char* name;
    std::string host;
    std::string domain;
    bool acceptable;
};

const Case cases[] = {
    // Plain rules and the implicit rule for a top-level label.
    {"the parent domain of a host", "www.example.com", ".example.com", true},
    {"the host itself", "www.example.com", "www.example.com", true},
    {"the host itself, with a leading dot", "www.example.com", ".www.example.com", true},
    {"every leading dot is ignored", "www.example.com", "...example.com", true},
    {"a listed top-level domain", "www.example.com", ".com", false},
    {"an unlisted top-level domain", "www.example.zzzz", ".zzzz", false},
    {"the parent domain under an unlisted top-level domain", "www.example.zzzz", ".example.zzzz", true},
    {"a listed suffix of two labels", "www.bbc.co.uk", ".co.uk", false},
    {"the registrable domain under it", "www.bbc.co.uk", ".bbc.co.uk", true},
    {"a public suffix names itself", "co.uk", "co.uk", true},
    {"a public suffix names its parent", "co.uk", ".uk", false},
    {"a rule below a name that is none: its sibling", "remember.his.name", ".his.name", true},
    {"a rule below a name that is none: the rule's host", "forgot.his.name", ".his.name", false},
    {"a rule below a name that is none: under the rule", "a.forgot.his.name", ".forgot.his.name", false},
    {"a rule below a name that is none: two under it", "b.a.forgot.his.name", ".a.forgot.his.name", true},

    // Wildcards and their exceptions.
    {"a wildcard's name", "b.ck", ".ck", false},
    {"a label under a wildcard", "a.b.ck", ".b.ck", false},
    {"two labels under a wildcard", "x.a.b.ck", ".a.b.ck", true},
    {"the name of a wildcard of two labels", "b.kawasaki.jp", ".kawasaki.jp", false},
    {"an exception under a wildcard is registrable", "a.www.ck", ".www.ck", true},
    {"an exception's parent stays a suffix", "www.ck", ".ck", false},
    {"an exception of three labels", "a.city.kawasaki.jp", ".city.kawasaki.jp", true},
    {"an exception's host names the wildcard", "city.kawasaki.jp", ".kawasaki.jp", false},

    // Internationalised names: UTF-8 rules match UTF-8 labels, their xn-- forms match xn-- labels.
    {"a UTF-8 rule", "b.公司.cn", ".公司.cn", false},
    {"under a UTF-8 rule", "a.b.公司.cn", ".b.公司.cn", true},
    {"a UTF-8 rule in its xn-- form", "b.xn--55qx5d.cn", ".xn--55qx5d.cn", false},
    {"under a UTF-8 rule in its xn-- form", "a.b.xn--55qx5d.cn", ".b.xn--55qx5d.cn", true},
    {"a Cyrillic rule", "b.иком.museum", ".иком.museum", false},
    {"a Cyrillic rule in its xn-- form", "b.xn--h1aegh.museum", ".xn--h1aegh.museum", false},
    {"a Latin rule with one non-ASCII letter", "b.andøy.no", ".andøy.no", false},
    {"a Latin rule with one non-ASCII letter in its xn-- form", "b.xn--andy-ira.no", ".xn--andy-ira.no",
     false},
    {"a UTF-8 host does not end in an xn-- domain", "a.b.公司.cn", ".b.xn--55qx5d.cn", false},

    // Letter case: names compare byte for byte, so a capital letter matches no rule.
    {"ASCII capitals", "www.bbc.CO.UK", ".CO.UK", true},
    {"Cyrillic capitals", "b.ИКОМ.museum", ".ИКОМ.museum", true},
    {"a Latin capital", "b.andØy.no", ".andØy.no", true},
    {"a host in capitals and a domain in lower case", "WWW.EXAMPLE.COM", ".example.com", false},

    // Dots and lengths.
    {"a trailing dot leaves an empty label, which no rule holds", "www.bbc.co.uk.", ".co.uk.", true},
    {"a domain without the host's trailing dot", "www.example.com.", ".example.com", false},
    {"a domain longer than the host", "example.com", ".www.example.com", false},
    {"a tail that is not at a label boundary", "www.myexample.com", ".example.com", false},
    {"a host with a leading dot", ".example.com", ".example.com", true},
    {"a host with an empty label", "a..example.com", ".example.com", true},
    {"the tail after an empty label", "a..com", "com", false},

    // Empty strings.
    {"both empty", "", "", true},
    {"an empty host and a lone dot", "", ".", true},
    {"an empty domain", "www.example.com", "", false},
    {"a lone dot", "www.example.com", ".", false},
    {"a lone dot for a host with a trailing dot", "example.com.", ".", false},

    // Each string ends at its first zero byte.
    {"a domain with a zero byte", "www.example.com", ".example.com\0.zz"s, true},
    {"a host with a zero byte", "www.example.com\0.zz"s, ".example.com", true},

    // Addresses match only themselves.
    {"an IPv4 host names itself", "127.0.0.1", "127.0.0.1", true},
    {"an IPv6 host names itself", "::1", "::1", true},
};

TEST_F(PublicSuffixTest, NamedCases) {
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(oracleAnswer(row.host, row.domain), row.acceptable) << "libpsl";
        EXPECT_EQ(isCookieDomainAcceptable(row.host, row.domain), row.acceptable);
    }
}

// Hosts that look like addresses, each with the domain after its first dot: an address refuses it, any other
// host takes it.
struct AddressCase {
    const char* host;
    bool isAddress;
};

const AddressCase addressCases[] = {
    {"1.2.3.4", true},
    {"0.0.0.0", true},
    {"255.255.255.255", true},
    {"1.2.3.256", false},
    {"1.2.3.04", false},
    {"01.2.3.4", false},
    {"1.2.3", false},
    {"1.2.3.4.5", false},
    {"1.2.3.4.", false},
    {"1.2..4", false},
    {"1.2.3.+4", false},
    {"::1.2.3.4", true},
    {"::ffff:1.2.3.4", true},
    {"::FFFF:1.2.3.4", true},
    {"1:2:3:4:5:6:1.2.3.4", true},
    {"1:2:3:4:5::1.2.3.4", true},
    {"1::5:6:1.2.3.4", true},
    {"1:2:3:4:5:6:7:1.2.3.4", false},
    {"1::2:3:4:5:6:1.2.3.4", false},
    {"::1:2:3:4:5:6:1.2.3.4", false},
    {":::1.2.3.4", false},
    {":1.2.3.4", false},
    {"1:1.2.3.4", false},
    {"::12345:1.2.3.4", false},
    {"::1.2.3.04", false},
    {"::1.2.3", false},
    {"::1.2.3.4:5", false},
    {"::ffff:a.2.3.4", false},
    {"[::1.2.3.4]", false},
    {"::1.2.3.4%eth0", false},
};

TEST_F(PublicSuffixTest, AddressHosts) {
    for (const auto& row : addressCases) {
        SCOPED_TRACE(row.host);
        const std::string host = row.host;
        const auto domain = host.substr(host.find('.'));
        EXPECT_EQ(oracleAnswer(host, domain), !row.isAddress) << "libpsl";
        EXPECT_EQ(isCookieDomainAcceptable(host, domain), !row.isAddress);
    }
}

// The code points of UTF-8 text (the list is valid UTF-8).
std::u32string codePoints(std::string_view text) {
    std::u32string points;
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        // The lead byte gives the sequence length; only valid UTF-8 is handled, so a stray
        // continuation byte would be read as the lead of a two-byte sequence.
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // Masks off the length marker: 0x1F for two bytes, 0x0F for three, 0x07 for four. For ø,
        // the bytes C3 B8 give 0x03 first, then (0x03 << 6) | 0x38 = 0xF8.
        char32_t point = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (int i = 1; i < length; ++i)
            point = (point << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
        points += point;
        at += length;
    }
    return points;
}

// A label's punycode, without the "xn--" (the label already in lower case and NFC form).
std::string punycode(std::u32string_view label) {
    // The Punycode parameters: base 36, digit thresholds clamped between 1 and 26, skew 38 and
    // first-step damping 700, with an initial bias of 72 and a first code point of 0x80 below.
    constexpr char32_t base = 36, tMin = 1, tMax = 26, skew = 38, damp = 700;
    const auto digit = [](char32_t d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + d - 26); };
    // Bias adaptation: the first delta is damped by 700 and later ones are halved, then the number
    // of code points handled so far scales it; k grows by 36 for each division by 35 that delta
    // needs.
    const auto adapt = [](char32_t delta, char32_t points, bool first) {
        delta = first ? delta / damp : delta / 2;
        delta += delta / points;
        char32_t k = 0;
        for (; delta > (base - tMin) * tMax / 2; k += base)
            delta /= base - tMin;
        return k + (base - tMin + 1) * delta / (delta + skew);
    };
    std::string out;
    // Basic code points are copied first, in order, followed by '-' only if there were any.
    for (const auto c : label) {
        if (c < 0x80)
            out += static_cast<char>(c);
    }
    const auto basic = static_cast<char32_t>(out.size());
    if (basic > 0)
        out += '-';
    char32_t n = 0x80, delta = 0, bias = 72, handled = basic;
    // Each pass takes the smallest code point not yet encoded and emits one delta for each of its
    // occurrences, in label order.
    while (handled < label.size()) {
        char32_t next = U'\U0010FFFF';
        for (const auto c : label) {
            if (c >= n && c < next)
                next = c;
        }
        // Advances delta past every insertion state of the code points between n and next. For
        // "andøy", the basic part is "andy-" with handled at 4 and next at 0xF8, so delta = (0xF8
        // - 0x80) * 5 = 600.
        delta += (next - n) * (handled + 1);
        n = next;
        for (const auto c : label) {
            if (c < n)
                ++delta;
            if (c != n)
                continue;
            // Emits delta as variable-length digits whose thresholds come from bias. Continuing
            // "andøy": the three smaller letters before ø make delta 603. At k 36, t is 1, giving
            // 'i' with q 17; at k 72, t is 1, giving 'r' with q 0; at k 108, t is 26 and q < t, so
            // 'a' ends the number, giving "andy-ira" as in the xn--andy-ira case.
            auto q = delta;
            for (char32_t k = base;; k += base) {
                const char32_t t = k <= bias ? tMin : k >= bias + tMax ? tMax : k - bias;
                if (q < t)
                    break;
                out += digit(t + (q - t) % (base - t));
                q = (q - t) / (base - t);
            }
            out += digit(q);
            bias = adapt(delta, handled + 1, handled == basic);
            delta = 0;
            ++handled;
        }
        ++delta;
        ++n;
    }
    return out;
}

std::string asciiForm(std::string_view name) {
    std::string ascii;
    // start <= size lets an empty last label, as after a trailing dot, be visited so the dot is
    // kept; all-ASCII labels pass unchanged, with no case folding or normalisation.
    for (std::size_t start = 0; start <= name.size();) {
        const auto end = std::min(name.find('.', start), name.size());
        const auto label = name.substr(start, end - start);
        const bool isAscii = std::all_of(label.begin(), label.end(),
                                         [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        ascii += isAscii ? std::string(label) : "xn--" + punycode(codePoints(label));
        if (end < name.size())
            ascii += '.';
        start = end + 1;
    }
    return ascii;
}

// The name of each rule of the list, without "*." or "!".
std::vector<std::string> listedNames() {
    std::ifstream file(TAMBLEWICK_PUBLIC_SUFFIX_LIST, std::ios::binary);
    std::vector<std::string> names;
    std::string line;
    while (std::getline(file, line)) {
        const auto start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos || line.compare(start, 2, "//") == 0)
            continue;
        // The rule ends at the first space, tab or carriage return; when none follows, npos minus
        // start is huge, so substr takes the rest of the line.
        auto rule = line.substr(start, line.find_first_of(" \t\r", start) - start);
        if (rule.starts_with('!'))
            rule.erase(0, 1);
        else if (rule.starts_with("*."))
            rule.erase(0, 2);
        names.push_back(std::move(rule));
    }
    return names;
}

// Every name of the list, and the xn-- form of each UTF-8 one: the name's parent, the name, one label under
// it and two, each as host with each as domain.
TEST_F(PublicSuffixTest, EveryRuleOfTheList) {
    std::vector<std::string> names = listedNames();
    // Guards against an empty or cut-short file, which would let the comparisons below pass with
    // almost nothing tested.
    ASSERT_GT(names.size(), 5000u);
    std::vector<std::string> unknownForms;
    // Only the names read from the file are converted; the xn-- forms appended in this loop sit
    // past utf8Names and are not converted again.
    const auto utf8Names = names.size();
    for (std::size_t i = 0; i < utf8Names; ++i) {
        const auto ascii = asciiForm(names[i]);
        if (ascii == names[i])
            continue;
        // libpsl holds the same form, or this test's punycode is wrong and its cases would prove nothing.
        if (psl_is_public_suffix(oracle(), ascii.c_str()) != psl_is_public_suffix(oracle(), names[i].c_str()))
            unknownForms.push_back(names[i] + " -> " + ascii);
        names.push_back(ascii);
    }
    EXPECT_TRUE(unknownForms.empty()) << unknownForms.size() << " xn-- forms unknown to libpsl, such as "
                                      << (unknownForms.empty() ? "" : unknownForms.front());

    constexpr std::size_t shownMismatches = 10;
    std::size_t compared = 0;
    std::vector<std::string> mismatches;
    for (const auto& name : names) {
        // For "co.uk", this gives co.uk, a.co.uk, b.a.co.uk and then uk; each of the four is tried
        // as host with each, after a leading dot, as domain, for 16 comparisons.
        std::vector<std::string> related{name, "a." + name, "b.a." + name};
        if (const auto dot = name.find('.'); dot != std::string::npos)
            related.push_back(name.substr(dot + 1));
        for (const auto& host : related) {
            for (const auto& suffix : related) {
                const auto domain = "." + suffix;
                const bool expected = oracleAnswer(host, domain);
                ++compared;
                if (isCookieDomainAcceptable(host, domain) != expected)
                    mismatches.push_back(host + " / " + domain + ": libpsl says " +
                                         (expected ? "yes" : "no"));
            }
        }
    }
    std::ostringstream shown;
    // Lists only the first ten mismatches; the message still gives their total and how many
    // answers were compared.
    for (std::size_t i = 0; i < std::min(mismatches.size(), shownMismatches); ++i)
        shown << "\n  " << mismatches[i];
    EXPECT_TRUE(mismatches.empty()) << mismatches.size() << " of " << compared
                                    << " answers differ:" << shown.str();
}

} // namespace
