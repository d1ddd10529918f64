// poll for the Windows build's portable files, which ask it only whether
// standard output takes more: a write there waits for room itself, so the
// answer is always yes.
#pragma once

struct pollfd {
    int fd;
    short events;
    short revents;
};
typedef unsigned long nfds_t;
#define POLLIN 1
#define POLLOUT 4

int poll(struct pollfd *fds, nfds_t n, int timeout_ms);
