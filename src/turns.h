// The locks by which runs that share an output find each other and take
// turns at it, written once for the systems whose fcntl locks serve: what
// differs is only which kind of lock a descriptor takes, given as the
// commands that take, wait for and test it.
#pragma once

struct lock_commands {
    int set;       // take or give back at once
    int set_wait;  // take, waiting for it
    int get;       // tell who holds it
};

// The locks of the process, which every POSIX system has: F_SETLK and the
// rest.
extern const lock_commands process_locks;

// platform.h's share_output and the rest, on lock_fd with commands.
int share_output_with(int lock_fd, const lock_commands *commands);
int other_run_present_with(int lock_fd, const lock_commands *commands);
int take_turn_with(int lock_fd, int wait, const lock_commands *commands);
void give_turn_with(int lock_fd, const lock_commands *commands);
