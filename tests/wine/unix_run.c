/* Host side of the Wine test stand-ins for zip and unzip: Wine starts a host
 * program without waiting for it, so this runs the program, waits, and
 * leaves its exit code in STATUSFILE (written whole, then renamed into
 * place) for the Windows side to pick up.
 *   unix_run STATUSFILE PROGRAM ARGS...  */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  int code = 127;
  pid_t pid = fork();
  if (pid == 0) {
    execv(argv[2], argv + 2);
    _exit(127);
  }
  if (pid > 0) {
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) code = WEXITSTATUS(status);
    else code = 128;
  }
  size_t len = strlen(argv[1]);
  char* tmp = malloc(len + 5);
  if (!tmp) return 2;
  memcpy(tmp, argv[1], len);
  memcpy(tmp + len, ".new", 5);
  FILE* f = fopen(tmp, "w");
  if (!f) return 2;
  fprintf(f, "%d\n", code);
  fclose(f);
  rename(tmp, argv[1]);
  free(tmp);
  return 0;
}
