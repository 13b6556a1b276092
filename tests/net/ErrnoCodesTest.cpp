/*
 * Checks, row by row against a fixed table, how errno values and resolver failures are mapped to
 * socket error codes.
 */
#include "net/ErrnoCodes.h"

#include <gtest/gtest.h>

#include <cerrno>

TEST(ErrnoCodes, ErrnoAndResolverCodes) {
    // EPIPE and ECONNRESET are expected to give the same code, and EIO is expected back unchanged.
    const struct {
        int errnoValue;
        int code;
    } rows[] = {
        {ECONNREFUSED, 10061}, {ETIMEDOUT, 10060},     {ECONNRESET, 10054},
        {EPIPE, 10054},        {ENETUNREACH, 10051},   {EHOSTUNREACH, 10065},
        {EADDRINUSE, 10048},   {EMFILE, 10024},        {EINTR, 10004},
        {ECONNABORTED, 10053}, {EADDRNOTAVAIL, 10049}, {ENOTEMPTY, 10066},
        {EAGAIN, 10035},       {ENOTSOCK, 10038},      {EIO, EIO},
    };
    for (const auto& row : rows)
        EXPECT_EQ(socketErrorCodeForErrno(row.errnoValue), row.code) << row.errnoValue;
    EXPECT_EQ(socketErrorCodeForResolver(ResolverFailure::NameNotFound, 0), 11001);
    EXPECT_EQ(socketErrorCodeForResolver(ResolverFailure::TryAgain, 0), 11002);
    // For SystemError the second argument is mapped like an errno, so ECONNREFUSED gives the same
    // code here as in the table above.
    EXPECT_EQ(socketErrorCodeForResolver(ResolverFailure::SystemError, ECONNREFUSED), 10061);
}
