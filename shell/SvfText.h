// SVF files (".SVF") for the SVF window: the text, line by line, after a check
// that it is a readable SVF file.
#pragma once

#include <span>
#include <string>

#include "shell/FileFormats.h"

namespace kiv {

// The text of an SVF file for the SVF window, checked: lines end with '\n'
// (a '\r' before it dropped; no line end after the last line), one string
// and no object per line.  It must be text, every statement must start with an
// SVF command and end with ';', parentheses must pair and hold hexadecimal
// digits (except in PIO and PIOMAP).  Comments ("!" or "//" to the end of the
// line) are not checked.  A file that ends inside a statement is Truncated;
// one without any statement, or with control bytes that no text holds, is
// NotThisFormat; the line of the first bad statement comes with BadFormat; a
// file of more than kMaxSvfLines lines, or with a line longer than
// kMaxSvfLineLength characters (with its line number), is TooBig: the SVF
// window would take many seconds and gigabytes to show it.  text is empty
// unless the file is good.
constexpr size_t kMaxSvfLines = size_t{1} << 17;
constexpr size_t kMaxSvfLineLength = size_t{1} << 12;
FileStatus ReadSvfText(std::span<const uint8_t> file, std::string &text);

}  // namespace kiv
