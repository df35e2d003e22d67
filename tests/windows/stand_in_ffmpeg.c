/* A stand-in for ffmpeg.exe in the Wine tests: reads what it is sent to the end and, in
   the run that encodes the frames (the one reading "-"), says SAYS on its standard error
   and ends with status 1, as ffmpeg does when it lacks an encoder; with TELL, it says the
   value of the variable TELL names after it. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
  int encodes = 0;
  for (int i = 1; i < argc; ++i) encodes |= strcmp(argv[i], "-") == 0;
  char buffer[65536];
  while (fread(buffer, 1, sizeof buffer, stdin) > 0) {
  }
  if (!encodes) return 0;
  /* What it says, and what it was told beside (the settings the renderer gives ffmpeg). */
  const char* says = getenv("SAYS");
  const char* told = getenv("TELL");
  const char* value = told != NULL ? getenv(told) : NULL;
  fprintf(stderr, "%s%s%s\n", says != NULL ? says : "", told != NULL ? " " : "", value != NULL ? value : "");
  return 1;
}
