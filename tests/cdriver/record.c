/*
 * Appends one formatted line per call to a file chosen by the environment. The first cd_record
 * call opens it through pthread_once, and later calls share that descriptor, where -1 means
 * recording is off. cd_code makes codes printable for such lines.
 */
#include "record.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "fail.h"

static pthread_once_t recordOnce = PTHREAD_ONCE_INIT;
static int recordFd = -1;

static void openRecord(void) {
  const char* path = getenv("CDRIVER_RECORD");
  if (!path || !*path) return;
  recordFd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (recordFd < 0) cd_fail("record %s: %s", path, strerror(errno));
}

void cd_record(const char* format, ...) {
  pthread_once(&recordOnce, openRecord);
  if (recordFd < 0) return;
  char line[512];
  va_list args;
  va_start(args, format);
  int length = vsnprintf(line, sizeof line - 1, format, args);
  va_end(args);
  if (length < 0) return;
  /* vsnprintf returns the untruncated length: 600 becomes 510, leaving room for the newline at
     index 510. */
  if ((size_t)length > sizeof line - 2) length = (int)(sizeof line - 2);
  line[length++] = '\n';
  if (write(recordFd, line, (size_t)length) != length) {
    cd_fail("record: a line could not be written whole");
  }
}

cd_code_text cd_code(uint32_t code) {
  cd_code_text out;
  for (int i = 0; i < 4; ++i) {
    const unsigned char c = (unsigned char)(code >> (24 - 8 * i));
    out.text[i] = (c >= 0x20 && c < 0x7F) ? (char)c : '?';
  }
  out.text[4] = '\0';
  return out;
}
