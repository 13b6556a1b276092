#pragma once
// Where the system's sockets report errno values (POSIX), the socket error codes that failures carry, with
// the numbering of Windows Sockets that users and documentation know (10000 + the BSD number).

// The socket error code for a POSIX errno value; an errno without a counterpart keeps its own number.
int socketErrorCodeForErrno(int errnoValue);

// What the system's name resolver reported, in our own terms (the socket layer maps its codes to these).
enum class ResolverFailure { NameNotFound, TryAgain, NoRecovery, NoData, OutOfMemory, SystemError, Other };
// The socket error code for a resolver failure; errnoValue counts only for SystemError.
int socketErrorCodeForResolver(ResolverFailure failure, int errnoValue);
