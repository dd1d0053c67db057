/* The reference of the start-up benchmark: a process that opens the drop file named on its
   command line, reads it, and writes one byte to standard output. */
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv) {
  char buf[4096];
  int fd;
  if (argc < 2 || (fd = open(argv[1], O_RDONLY)) < 0) return 1;
  while (read(fd, buf, sizeof buf) > 0) {
  }
  close(fd);
  return write(STDOUT_FILENO, "x", 1) == 1 ? 0 : 1;
}
