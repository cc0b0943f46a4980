/* Prints the kernel's uevents for block devices that carry a media change, one line each:
 * "ACTION DEVNAME DISK_MEDIA_CHANGE=1" (or DISK_EJECT_REQUEST=1), until it is killed. Runs in the
 * VM, where no udev is there to listen.
 *
 *   watch-uevents */
#include <linux/netlink.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

int main(void) {
  int fd = socket(AF_NETLINK, SOCK_DGRAM, NETLINK_KOBJECT_UEVENT);
  struct sockaddr_nl addr = {.nl_family = AF_NETLINK, .nl_groups = 1};
  if (fd < 0 || bind(fd, (struct sockaddr*)&addr, sizeof addr) != 0) {
    perror("watch-uevents");
    return 1;
  }
  setvbuf(stdout, NULL, _IOLBF, 0);
  char buf[8192];
  for (;;) {
    ssize_t n = recv(fd, buf, sizeof buf - 1, 0);
    if (n <= 0) continue;
    buf[n] = 0;
    const char *action = "", *devname = "", *change = NULL;
    for (char* p = buf; p < buf + n; p += strlen(p) + 1) {
      if (strncmp(p, "ACTION=", 7) == 0) action = p + 7;
      if (strncmp(p, "DEVNAME=", 8) == 0) devname = p + 8;
      if (strcmp(p, "DISK_MEDIA_CHANGE=1") == 0 || strcmp(p, "DISK_EJECT_REQUEST=1") == 0) change = p;
    }
    if (change) printf("%s %s %s\n", action, devname, change);
  }
}
