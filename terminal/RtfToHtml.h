// A small, bounded reader of rich text (RTF) that turns the agreement file
// into HTML for the safe text viewer.
//
// It knows groups; control words with their numeric parameter and delimiter;
// the symbols \\, \{, \}, \~; \par, \line and \tab; bold, italic and
// underline with their off forms, closed at the end of their group; bytes
// written as \'hh, collected and decoded as GBK (a double-byte character is
// never split); \uN (a negative N counts from 65536) with the \ucN fallback
// characters skipped. Font, colour and style tables, the information group,
// pictures, objects and every {\* ...} destination are skipped. Text is
// HTML-escaped. Anything else is ignored.
//
// Bounded: at most kAgreementMaxBytes are read, groups nest at most
// kRtfMaxDepth deep (deeper ones are read as part of their parent), control
// words and parameters have a length cap, and unbalanced braces or a text cut
// in the middle of a control word never read past the end.
#pragma once

#include <QString>

#include <cstddef>
#include <string_view>

inline constexpr std::size_t kAgreementMaxBytes = 1024 * 1024;
inline constexpr int kRtfMaxDepth = 64;

QString RtfToHtml(std::string_view rtf);
