// The debug log: one plain text file per program, "<program>.log" in the
// program folder, where exceptions and protocol troubles are appended.
//
// Each entry is one line: the local date and time (short date, long time; a
// time of exactly midnight shows the date alone), ";", the message unchanged
// (GBK bytes, it may hold line breaks), then CR LF. Every entry opens, appends
// with one write and closes the file; a mutex keeps entries of several threads
// whole. Failures are silent: a log that cannot be written loses the entry.
#pragma once

#include "foundation/SafeFormat.h"

#include <string>
#include <utility>

// The log file's path: the program's file with its extension replaced by
// ".log" ("zqvpro" -> "zqvpro.log", "a.b.bin" -> "a.b.log").
std::string GetLogFileName();

// Appends one entry.
void WriteLog(const std::string& msg);

// Fills the format with SafeFormat, then WriteLog. Never printf.
template <typename... Args>
void WriteLogFmt(const char* fmt, Args&&... args) {
  WriteLog(SafeFormat(fmt ? fmt : "", {TFormatArg(std::forward<Args>(args))...}));
}
