#include "turns.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

const lock_commands process_locks = {F_SETLK, F_SETLKW, F_GETLK};

// A write lock on bytes of the output, or its test.
static struct flock byte_lock(short type, off_t start, off_t length)
{
    struct flock lock;
    memset(&lock, 0, sizeof lock);
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    return lock;
}

// How many bytes past its process id a run looks for one of its own.
static const off_t presence_probes = 1024;

int share_output_with(int lock_fd, const lock_commands *commands)
{
    // Runs in other PID namespaces (containers writing into one pipe) can
    // have the same id: the next byte that is free serves as well, as
    // presence is any byte past 0.
    for (off_t at = getpid(), end = at + presence_probes; at < end; at++) {
        struct flock mine = byte_lock(F_WRLCK, at, 1);
        if (fcntl(lock_fd, commands->set, &mine) == 0)
            return 0;
        if (errno != EAGAIN && errno != EACCES)
            return -1;
    }
    return -1;
}

int other_run_present_with(int lock_fd, const lock_commands *commands)
{
    // Neither a process nor a description is told of its own locks.
    struct flock other = byte_lock(F_WRLCK, 1, 0);  // to the end, however far
    if (fcntl(lock_fd, commands->get, &other) != 0)
        return 0;
    return other.l_type != F_UNLCK;
}

int take_turn_with(int lock_fd, int wait, const lock_commands *commands)
{
    struct flock turn = byte_lock(F_WRLCK, 0, 1);
    if (fcntl(lock_fd, wait ? commands->set_wait : commands->set, &turn) == 0)
        return 0;
    if (errno == EACCES)
        errno = EAGAIN;  // the systems differ in which they give
    return -1;
}

void give_turn_with(int lock_fd, const lock_commands *commands)
{
    struct flock turn = byte_lock(F_UNLCK, 0, 1);
    fcntl(lock_fd, commands->set, &turn);
}
