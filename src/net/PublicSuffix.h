#pragma once
// Which domain a cookie may name: the public-suffix rule that keeps one site from setting cookies for every
// site under a registry such as "co.uk".

#include <string_view>

// True when a cookie from host may name domain (leading dots ignored): domain is host itself, or host is a
// name, not an IPv4 or IPv6 address, that ends in "." + domain, and domain is longer than the longest public
// suffix of host. Names compare byte for byte, so pass both in lower case; a UTF-8 label matches a UTF-8
// rule, an xn-- label the rule's ASCII form. Each string ends at its first zero byte.
bool isCookieDomainAcceptable(std::string_view host, std::string_view domain);
