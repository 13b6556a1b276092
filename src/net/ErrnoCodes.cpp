/*
 * Translates POSIX errno values and resolver failures into socket error codes.
 * socketErrorCodeForErrno scans a fixed pair table in which several errno values share one code,
 * and socketErrorCodeForResolver gives fixed codes for most resolver failures and defers to that
 * table for system errors.
 */
#include "net/ErrnoCodes.h"

#include <cerrno>
#include <utility>

namespace {

// The system's errno values as the socket error codes that failures carry.
constexpr std::pair<int, int> errnoCodes[] = {
    {EINTR, 10004},
    {EBADF, 10009},
    {EACCES, 10013},
    {EPERM, 10013},
    {EFAULT, 10014},
    {EINVAL, 10022},
    {EMFILE, 10024},
    {ENFILE, 10024},
    {EAGAIN, 10035},
    {EINPROGRESS, 10036},
    {EALREADY, 10037},
    {ENOTSOCK, 10038},
    {EDESTADDRREQ, 10039},
    {EMSGSIZE, 10040},
    {EPROTOTYPE, 10041},
    {ENOPROTOOPT, 10042},
    {EPROTONOSUPPORT, 10043},
    {ESOCKTNOSUPPORT, 10044},
    {EOPNOTSUPP, 10045},
    {EPFNOSUPPORT, 10046},
    {EAFNOSUPPORT, 10047},
    {EADDRINUSE, 10048},
    {EADDRNOTAVAIL, 10049},
    {ENETDOWN, 10050},
    {ENETUNREACH, 10051},
    {ENETRESET, 10052},
    {ECONNABORTED, 10053},
    {ECONNRESET, 10054},
    // A send on a connection the peer has reset.
    {EPIPE, 10054},
    {ENOBUFS, 10055},
    {ENOMEM, 10055},
    {EISCONN, 10056},
    {ENOTCONN, 10057},
    {ESHUTDOWN, 10058},
    {ETOOMANYREFS, 10059},
    {ETIMEDOUT, 10060},
    {ECONNREFUSED, 10061},
    {ELOOP, 10062},
    {ENAMETOOLONG, 10063},
    {EHOSTDOWN, 10064},
    {EHOSTUNREACH, 10065},
    {ENOTEMPTY, 10066},
};

// Resolver codes sit apart from the errno-derived ones, in the 11000 range.
constexpr int hostNotFound = 11001;
constexpr int tryAgain = 11002;
constexpr int noRecovery = 11003;
constexpr int noData = 11004;
// The same code the table gives ENOBUFS and ENOMEM.
constexpr int noBufferSpace = 10055;

} // namespace

// Linear scan where the first match wins; an errno absent from the table, such as 0, comes back
// unchanged.
int socketErrorCodeForErrno(int errnoValue) {
    for (const auto& [posix, code] : errnoCodes)
        if (posix == errnoValue)
            return code;
    return errnoValue;
}

// Other falls through to noRecovery; errnoValue is read only for SystemError.
int socketErrorCodeForResolver(ResolverFailure failure, int errnoValue) {
    switch (failure) {
    case ResolverFailure::NameNotFound:
        return hostNotFound;
    case ResolverFailure::TryAgain:
        return tryAgain;
    case ResolverFailure::NoRecovery:
        return noRecovery;
    case ResolverFailure::NoData:
        return noData;
    case ResolverFailure::OutOfMemory:
        return noBufferSpace;
    case ResolverFailure::SystemError:
        return socketErrorCodeForErrno(errnoValue);
    case ResolverFailure::Other:
        break;
    }
    return noRecovery;
}
