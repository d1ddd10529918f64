// redir: runs a command with its standard output sent to a file and,
// with -eo, its standard error joined to that same descriptor, so the two
// streams land in the file in the order they were written.
//
//   redir -o FILE -eo COMMAND [ARGS...]

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static int usage(void)
{
    fprintf(stderr, "usage: redir [-o FILE] [-eo] [--] COMMAND [ARGS...]\n");
    return 1;
}

int main(int argc, char **argv)
{
    int i = 1;
    while (i < argc && argv[i][0] == '-') {
        if (strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
            // The name was made by the caller; a symlink in its place is
            // somebody else's, so refuse it rather than write through it.
            int fd = open(argv[i + 1], O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd < 0) {
                fprintf(stderr, "redir: %s: %s\n", argv[i + 1], strerror(errno));
                return 1;
            }
            if (dup2(fd, STDOUT_FILENO) < 0) {
                fprintf(stderr, "redir: dup2: %s\n", strerror(errno));
                return 1;
            }
            close(fd);
            i += 2;
        } else if (strcmp(argv[i], "-eo") == 0) {
            if (dup2(STDOUT_FILENO, STDERR_FILENO) < 0) {
                fprintf(stderr, "redir: dup2: %s\n", strerror(errno));
                return 1;
            }
            i++;
        } else if (strcmp(argv[i], "--") == 0) {
            i++;
            break;
        } else {
            return usage();
        }
    }
    if (i >= argc)
        return usage();

    execvp(argv[i], argv + i);
    int err = errno;
    fprintf(stderr, "redir: %s: %s\n", argv[i], strerror(err));
    // A shell's statuses: not found, or found but not runnable.
    return err == ENOENT || err == ENOTDIR ? 127 : 126;
}
