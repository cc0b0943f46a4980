/* Holds a drive as a burning program does while it writes: opens NODE with O_EXCL, runs
 * PROGRAM with its arguments meanwhile, and lets the node go when the program has ended.
 *
 *   hold-drive NODE PROGRAM [ARGS...]
 *
 * Exit status: the program's, or 125 when NODE cannot be held or PROGRAM not started. */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: hold-drive NODE PROGRAM [ARGS...]\n");
    return 125;
  }
  int fd = open(argv[1], O_RDONLY | O_NONBLOCK | O_EXCL);
  if (fd < 0) {
    fprintf(stderr, "hold-drive: %s: %s\n", argv[1], strerror(errno));
    return 125;
  }
  pid_t child = fork();
  if (child < 0) return 125;
  if (child == 0) {
    close(fd);
    execvp(argv[2], argv + 2);
    fprintf(stderr, "hold-drive: %s: %s\n", argv[2], strerror(errno));
    _exit(125);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  close(fd);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 125;
}
