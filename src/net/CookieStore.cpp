/*
 * Reads the cookie headers of each response into Cookie records grouped by domain, and builds the
 * Cookie line for later requests from them. takeHeaderBlock walks a header block, readOffer splits
 * each Set-cookie or Set-cookie2 value into an Offer, domainAcceptable judges any Domain
 * attribute, and store files the result under that domain or under the request host. store and
 * removeExpired share m_cookiesByDomain and the m_arrivals counter; each group stays in arrival
 * order and is erased once empty. cookieLine drops expired cookies, then picks those whose domain
 * and path fit the request.
 */
#include "net/CookieStore.h"

#include "net/CookieDate.h"
#include "net/PublicSuffix.h"
#include "net/Text.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace {

using std::chrono::sys_seconds;

// Browsers' limits: they bound what one server can make the store hold and send back.
constexpr std::size_t maxNameAndValueBytes = 4096;
// An attribute with a longer value is skipped as if absent; the cookie itself is still kept.
constexpr std::size_t maxAttributeBytes = 1024;
// takeHeaderBlock stops after this many stored cookies; rejected offers do not count toward it.
constexpr std::size_t maxCookiesPerBlock = 50;
// store drops the oldest cookie of a domain group past this size, and the oldest cookie of all
// groups past maxCookies.
constexpr std::size_t maxCookiesPerDomain = 180;
constexpr std::size_t maxCookies = 3000;

// A longer max-age is cut to this so that adding it to the clock cannot overflow; it outlives any run.
constexpr long long maxAgeSecondsCap = 100LL * 366 * 24 * 60 * 60;

// The expiry of a cookie that a server deletes: passed at any moment.
constexpr sys_seconds expiredAtOnce = sys_seconds::min();

// Only SetCookie2 lets CommentURL, DISCARD and Port through; None makes takeHeaderBlock skip the
// field.
enum class CookieHeader { None, SetCookie, SetCookie2 };

// Compared without regard to case, so "SET-COOKIE2" yields SetCookie2.
CookieHeader cookieHeaderOf(std::string_view name) {
    if (equalsIgnoringCase(name, "Set-cookie"))
        return CookieHeader::SetCookie;
    if (equalsIgnoringCase(name, "Set-cookie2"))
        return CookieHeader::SetCookie2;
    return CookieHeader::None;
}

// Flags any byte below 0x20, tab included, and DEL; the cast keeps bytes 0x80 and up from turning
// negative and being flagged.
bool hasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
}

// Four dot-separated numbers, or an IPv6 literal (a name never holds ":").
bool isIpAddress(std::string_view host) {
    if (host.find(':') != std::string_view::npos)
        return true;
    int labels = 0;
    std::size_t start = 0;
    while (true) {
        // npos becomes host.size(), so the last label runs to the end and ends the loop.
        const auto dot = std::min(host.find('.', start), host.size());
        const auto label = host.substr(start, dot - start);
        if (label.empty() ||
            !std::all_of(label.begin(), label.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        ++labels;
        if (dot == host.size())
            return labels == 4;
        start = dot + 1;
    }
}

// A cookie may name its own host, or the parent domain of a host name with at least two labels left. The
// public-suffix list then refuses domains such as ".co.uk" that would reach every site under a registry.
bool domainAcceptable(const std::string& host, const std::string& domain) {
    // A domain equal to the host is accepted even when the host is an IP address.
    if (domain == host)
        return true;
    // readOffer never sets an empty domain, so front() always has a character to read.
    if (isIpAddress(host) || domain.front() != '.')
        return false;
    const auto firstDot = host.find('.');
    if (firstDot == std::string::npos || std::string_view(host).substr(firstDot) != domain ||
        domain.find('.', 1) == std::string::npos)
        return false;
    return isCookieDomainAcceptable(host, domain);
}

// Exact equality covers cookies filed under the host itself; a leading-dot domain matches any host
// ending in it at any depth, so ".example.com" reaches "a.b.example.com" but not "example.com",
// and never an IP address.
bool domainMatches(std::string_view domain, std::string_view host, bool hostIsIpAddress) {
    if (domain == host)
        return true;
    return !hostIsIpAddress && domain.starts_with('.') && host.ends_with(domain);
}

// A max-age value: an optional "-" and digits, nothing else.
std::optional<long long> readMaxAge(std::string_view text) {
    long long seconds = 0;
    // from_chars accepts a leading "-" but no "+" or blanks, and consumes every digit even when
    // the number overflows.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // Empty text or anything after the digits, such as "60s", makes the attribute ignored.
    if (text.empty() || end != text.data() + text.size())
        return std::nullopt;
    // Overflow keeps its sign: a huge negative still deletes the cookie (-1), and a huge positive
    // becomes the cap.
    if (error == std::errc::result_out_of_range)
        return text.front() == '-' ? -1 : maxAgeSecondsCap;
    if (error != std::errc())
        return std::nullopt;
    // Negative values pass unchanged; takeHeaderBlock treats any value of 0 or less as already
    // expired.
    return std::min(seconds, maxAgeSecondsCap);
}

// One Set-cookie or Set-cookie2 value read into its parts, before the store judges domain and path.
struct Offer {
    std::string name;
    std::string value;
    // Lower-cased and never empty when present; absent means the cookie belongs to the request
    // host.
    std::optional<std::string> domain;
    std::optional<std::string> path;
    // When both are present, takeHeaderBlock uses expires and ignores maxAge.
    std::optional<sys_seconds> expires;
    std::optional<long long> maxAge;
    bool secure = false;
    std::string version;
    std::string comment;
    std::string commentUrl;
    std::string port;
    bool discard = false;
};

// The part before the first ";" is name=value; without "=" the whole part is the name and the
// value is empty, so "token" gives name "token" and value "". A later attribute of the same name
// overwrites an earlier one, and unknown attributes are ignored.
std::optional<Offer> readOffer(std::string_view line, CookieHeader header) {
    Offer offer;
    const auto firstEnd = std::min(line.find(';'), line.size());
    const auto first = trimmedBlanks(line.substr(0, firstEnd));
    const auto equals = first.find('=');
    offer.name = trimmedBlanks(first.substr(0, equals));
    if (equals != std::string_view::npos)
        offer.value = trimmedBlanks(first.substr(equals + 1));
    // These reject the whole cookie: an empty name such as "=x", name and value over 4096 bytes
    // together, or a control byte in either.
    if (offer.name.empty() || offer.name.size() + offer.value.size() > maxNameAndValueBytes ||
        hasControlCharacter(offer.name) || hasControlCharacter(offer.value))
        return std::nullopt;

    auto rest = firstEnd < line.size() ? line.substr(firstEnd + 1) : std::string_view{};
    while (!rest.empty()) {
        const auto partEnd = std::min(rest.find(';'), rest.size());
        const auto part = trimmedBlanks(rest.substr(0, partEnd));
        // Advances past this part's ";"; after the last part rest is empty and the loop ends.
        rest = partEnd < rest.size() ? rest.substr(partEnd + 1) : std::string_view{};

        const auto attributeEquals = part.find('=');
        const auto name = trimmedBlanks(part.substr(0, attributeEquals));
        const auto value = attributeEquals == std::string_view::npos
                               ? std::string_view{}
                               : trimmedBlanks(part.substr(attributeEquals + 1));
        if (value.size() > maxAttributeBytes)
            continue;
        if (equalsIgnoringCase(name, "path")) {
            auto path = value;
            // A quoted path loses its quotes, "\"/docs\"" becoming "/docs"; a lone quote is kept
            // as written.
            if (path.size() >= 2 && path.front() == '"' && path.back() == '"')
                path = path.substr(1, path.size() - 2);
            offer.path = path;
        } else if (equalsIgnoringCase(name, "expires")) {
            // An unreadable date leaves any earlier expires in place.
            if (const auto date = parseCookieDate(value))
                offer.expires = date;
        } else if (equalsIgnoringCase(name, "domain")) {
            // An empty Domain is ignored, leaving the cookie with the request host.
            if (!value.empty())
                offer.domain = toLowerAscii(value);
        } else if (equalsIgnoringCase(name, "secure")) {
            // Set by the attribute's name alone; any value is ignored.
            offer.secure = true;
        } else if (equalsIgnoringCase(name, "max-age")) {
            if (const auto seconds = readMaxAge(value))
                offer.maxAge = seconds;
        } else if (equalsIgnoringCase(name, "version")) {
            offer.version = value;
        } else if (equalsIgnoringCase(name, "comment")) {
            offer.comment = value;
        } else if (header == CookieHeader::SetCookie2 && equalsIgnoringCase(name, "CommentURL")) {
            // These three are read only from Set-cookie2; in a Set-cookie value they fall through
            // as unknown.
            offer.commentUrl = value;
        } else if (header == CookieHeader::SetCookie2 && equalsIgnoringCase(name, "DISCARD")) {
            offer.discard = true;
        } else if (header == CookieHeader::SetCookie2 && equalsIgnoringCase(name, "Port")) {
            offer.port = value;
        }
    }
    return offer;
}

// True when a sorts after b, comparing bytes through lowerAscii; a prefix sorts first, so "/a/b"
// is greater than "/a".
bool pathGreaterIgnoringCase(std::string_view a, std::string_view b) {
    return std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(),
                                        [](char x, char y) { return lowerAscii(x) < lowerAscii(y); });
}

} // namespace

CookieStore::CookieStore(Clock clock) : m_clock(std::move(clock)) {}

// Every accepted cookie goes to store with one clock reading floored to whole seconds, so all
// cookies of a block share it. Expires takes precedence over Max-Age when both were read.
void CookieStore::takeHeaderBlock(const HeaderBlock& block, std::string_view host,
                                  std::string_view directoryPath) {
    const auto now = std::chrono::floor<std::chrono::seconds>(m_clock());
    // Lower-cased so that cookies filed under the host match the lower-cased host that cookieLine
    // looks for.
    const auto lowerHost = toLowerAscii(host);
    std::size_t taken = 0;
    for (const auto& field : block) {
        const auto header = cookieHeaderOf(field.name);
        if (header == CookieHeader::None)
            continue;
        // Checked before reading, so header fields after the 50th stored cookie are not even
        // parsed.
        if (taken == maxCookiesPerBlock)
            break;
        auto offer = readOffer(field.value, header);
        // A rejected Domain drops the cookie rather than filing it under the host.
        if (!offer || (offer->domain && !domainAcceptable(lowerHost, *offer->domain)))
            continue;

        Cookie cookie;
        cookie.name = std::move(offer->name);
        cookie.value = std::move(offer->value);
        if (offer->path) {
            cookie.path = std::move(*offer->path);
        } else {
            // The default path is directoryPath without its last "/" and what follows: "/docs/"
            // gives "/docs", "/" gives "", and text without a slash gives "".
            const auto lastSlash = directoryPath.rfind('/');
            cookie.path =
                lastSlash == std::string_view::npos ? std::string{} : directoryPath.substr(0, lastSlash);
        }
        // A server deletes a cookie with a max-age of 0 or less; it must not be sent back.
        if (offer->expires)
            cookie.expiry = offer->expires;
        else if (offer->maxAge)
            cookie.expiry = *offer->maxAge <= 0 ? expiredAtOnce : now + std::chrono::seconds{*offer->maxAge};
        cookie.secure = offer->secure;
        cookie.version = std::move(offer->version);
        cookie.comment = std::move(offer->comment);
        cookie.commentUrl = std::move(offer->commentUrl);
        cookie.port = std::move(offer->port);
        cookie.discard = offer->discard;

        // Filed under the lower-cased Domain value, or under the host when the offer named none.
        store(offer->domain.value_or(lowerHost), std::move(cookie), now);
        ++taken;
    }
}

std::string CookieStore::cookieLine(std::string_view host, std::string_view directoryPath) {
    // Expired cookies are dropped here against the current clock, so the selection below never
    // sees them.
    removeExpired(std::chrono::floor<std::chrono::seconds>(m_clock()));
    const auto lowerHost = toLowerAscii(host);
    // Computed once for all domain groups; an IP host matches only a domain equal to it.
    const bool hostIsIpAddress = isIpAddress(lowerHost);

    std::vector<const Cookie*> selected;
    for (const auto& [domain, cookies] : m_cookiesByDomain) {
        if (!domainMatches(domain, lowerHost, hostIsIpAddress))
            continue;
        for (const auto& cookie : cookies) {
            // Cookies with an empty value and secure cookies are never sent. The path test is a
            // plain case-sensitive prefix test, so path "/docs" fits "/docs/a/" and an empty path
            // fits every request. Nothing changes the map while the line is built, so the pointers
            // stay valid.
            if (!cookie.value.empty() && !cookie.secure && directoryPath.starts_with(cookie.path))
                selected.push_back(&cookie);
        }
    }
    // Longer paths first; equal paths in order of arrival.
    std::sort(selected.begin(), selected.end(), [](const Cookie* a, const Cookie* b) {
        // Descending path with case ignored, then ascending arrival, which differs for every
        // cookie.
        if (pathGreaterIgnoringCase(a->path, b->path))
            return true;
        if (pathGreaterIgnoringCase(b->path, a->path))
            return false;
        return a->arrival < b->arrival;
    });

    // Joined as "a=1; b=2"; an empty selection returns an empty string, meaning no Cookie line.
    std::string line;
    for (const auto* cookie : selected) {
        if (!line.empty())
            line += "; ";
        line += cookie->name;
        line += '=';
        line += cookie->value;
    }
    return line;
}

void CookieStore::store(const std::string& domain, Cookie cookie, sys_seconds now) {
    // Names match without regard to case and regardless of path, so a domain holds at most one
    // cookie per name.
    const auto sameName = [&](const Cookie& stored) { return equalsIgnoringCase(stored.name, cookie.name); };
    // A cookie that arrives expired only deletes the one it replaces.
    if (cookie.expiry && *cookie.expiry <= now) {
        // find rather than operator[], so deleting from an unknown domain creates no empty group.
        if (const auto group = m_cookiesByDomain.find(domain); group != m_cookiesByDomain.end()) {
            std::erase_if(group->second, sameName);
            // No group is left empty; the eviction loop below relies on this when it reads
            // front().
            if (group->second.empty())
                m_cookiesByDomain.erase(group);
        }
        return;
    }
    auto& cookies = m_cookiesByDomain[domain];
    std::erase_if(cookies, sameName);
    // Pre-increment gives 1 to the first cookie; the counter only grows and erase_if keeps order,
    // so each group's front is its oldest.
    cookie.arrival = ++m_arrivals;
    cookies.push_back(std::move(cookie));

    // Expired cookies are swept only when a cap is exceeded, before any live cookie is evicted.
    if (cookies.size() > maxCookiesPerDomain || cookieCount() > maxCookies)
        removeExpired(now);
    // The new cookie is not expired, so its group survives removeExpired and at() finds it; only
    // one cookie was added, so erasing one restores the cap.
    if (auto& group = m_cookiesByDomain.at(domain); group.size() > maxCookiesPerDomain)
        group.erase(group.begin());
    // Each pass compares the fronts of all groups and removes the oldest cookie overall, erasing
    // its group if it empties; with 3001 cookies one pass suffices.
    while (cookieCount() > maxCookies) {
        const auto oldest = std::min_element(
            m_cookiesByDomain.begin(), m_cookiesByDomain.end(),
            [](const auto& a, const auto& b) { return a.second.front().arrival < b.second.front().arrival; });
        oldest->second.erase(oldest->second.begin());
        if (oldest->second.empty())
            m_cookiesByDomain.erase(oldest);
    }
}

void CookieStore::removeExpired(sys_seconds now) {
    // erase returns the next iterator, so the loop advances without touching an erased group.
    for (auto it = m_cookiesByDomain.begin(); it != m_cookiesByDomain.end();) {
        std::erase_if(it->second,
                      [&](const Cookie& cookie) { return cookie.expiry && *cookie.expiry <= now; });
        it = it->second.empty() ? m_cookiesByDomain.erase(it) : std::next(it);
    }
}

// Sums every group on each call, and store calls it on each pass of its eviction loop.
std::size_t CookieStore::cookieCount() const {
    std::size_t count = 0;
    for (const auto& [domain, cookies] : m_cookiesByDomain)
        count += cookies.size();
    return count;
}
