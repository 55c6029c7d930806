// The record: one text line per notable event, appended to the file named by
// CDRIVER_RECORD, so a test can see what the bridge asked of the cards and what they showed
// and played. README.md lists the lines.
//
// Promises: the file is opened once per process, created when missing and appended to;
// each line goes out in one write, so lines from different threads never interleave.
// Unset or empty CDRIVER_RECORD records nothing. A file that cannot be opened is a
// failure (the test asked for a record it would not get).
#pragma once

#include <stdint.h>

// Appends one line (the newline is added).
void cd_record(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A four-character code as its text, for record lines and messages.
typedef struct {
  char text[5];
} cd_code_text;
cd_code_text cd_code(uint32_t code);
