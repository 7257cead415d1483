// SVF files (".SVF") for the SVF window: the text, line by line, after a check
// that it is a readable SVF file.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "shell/FileFormats.h"

namespace kiv {

// Splits an SVF file into its lines (without line ends) and checks it: it must
// be text, every statement must start with an SVF command and end with ';',
// parentheses must pair and hold hexadecimal digits (except in PIO and PIOMAP).
// Comments ("!" or "//" to the end of the line) are not checked.  A file that
// ends inside a statement is Truncated; one without any statement, or with
// control bytes that no text holds, is NotThisFormat; the line of the first
// bad statement comes with BadFormat.
FileStatus ReadSvfText(std::span<const uint8_t> file, std::vector<std::string> &lines);

}  // namespace kiv
