/* The floor of a door's start-up, memory and echo: a C program that writes one line to the
   caller and waits for a byte, as little as a door can do. bench/run-all measures it beside the
   door: exec to first byte on a pseudo-terminal, and peak memory while it waits.
   With the argument "echo" it echoes every key as a line input does (a backspace as
   backspace, blank, backspace) until the line ends: the floor of a key's processor time. */
#include <stdio.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

static int Echo(void) {
  char in[256], out[768];
  /* Raw, as a door puts its line: the program echoes, not the terminal. */
  struct termios modes;
  if (tcgetattr(0, &modes) == 0) {
    cfmakeraw(&modes);
    tcsetattr(0, TCSANOW, &modes);
  }
  for (;;) {
    ssize_t n = read(0, in, sizeof in);
    if (n <= 0) return 0;
    size_t used = 0;
    for (ssize_t i = 0; i < n; ++i) {
      if (in[i] == 8 || in[i] == 127) {
        memcpy(out + used, "\b \b", 3);
        used += 3;
      } else {
        out[used++] = in[i];
      }
    }
    if (write(1, out, used) < 0) return 0;
  }
}

int main(int argc, char** argv) {
  char byte;
  fputs("\x1b[0m\x1b[2J\r\n", stdout);
  fflush(stdout);
  if (argc > 1 && strcmp(argv[1], "echo") == 0) return Echo();
  return read(0, &byte, 1) < 0;
}
