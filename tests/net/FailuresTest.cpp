#include "net/Failures.h"

#include <gtest/gtest.h>

TEST(Failures, ProtocolFailureCarriesStatusLineCodeAndBody) {
    try {
        throw EIdHTTPProtocolException(404, "HTTP/1.1 404 Not Found", std::string("gone\0!", 6));
    } catch (const EIdException& failure) {
        EXPECT_STREQ(failure.what(), "HTTP/1.1 404 Not Found");
        const auto& protocol = dynamic_cast<const EIdHTTPProtocolException&>(failure);
        EXPECT_EQ(protocol.ErrorCode(), 404);
        EXPECT_EQ(protocol.ErrorMessage().size(), 6u);
    }
}
