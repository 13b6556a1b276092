#include "net/CookieStore.h"

// Placeholder until the store is built: it keeps nothing and gives no Cookie line.
CookieStore::CookieStore(Clock clock) : m_clock(std::move(clock)) {}

void CookieStore::takeHeaderBlock(const HeaderBlock&, std::string_view, std::string_view) {}

std::string CookieStore::cookieLine(std::string_view, std::string_view) { return {}; }
