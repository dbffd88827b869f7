// Counts the calls on a file descriptor that fail because nothing was there to
// take (EAGAIN on a non-blocking socket): reads of a socket (recvmsg, as the
// X libraries read their connection) and takes of a connection (accept4). The
// test program's own definitions of those calls stand in front of the C
// library's and pass every call on, so calls made inside libraries count too.
#pragma once
#include <cstdint>

// Such failed calls on `fd` since the program started.
int64_t FailedCallsOn(int fd);
