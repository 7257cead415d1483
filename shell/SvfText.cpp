#include "shell/SvfText.h"

#include <algorithm>
#include <cctype>

namespace kiv {
namespace {

constexpr const char *kCommands[] = {"ENDDR", "ENDIR", "FREQUENCY", "HDR", "HIR",
                                     "PIO",   "PIOMAP", "RUNTEST",  "SDR", "SIR",
                                     "STATE", "TDR",   "TIR",       "TRST"};

bool IsCommand(const std::string &word) {
  return std::any_of(std::begin(kCommands), std::end(kCommands),
                     [&](const char *c) { return word == c; });
}

inline bool IsBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f'; }

}  // namespace

FileStatus ReadSvfText(std::span<const uint8_t> file, std::vector<std::string> &lines) {
  lines.clear();
  // Lines first; a control byte that no text holds means binary data.
  {
    std::string current;
    for (const uint8_t c : file) {
      if (c == '\n') {
        if (!current.empty() && current.back() == '\r') current.pop_back();
        lines.push_back(std::move(current));
        current.clear();
        continue;
      }
      if (c < 0x20 && !IsBlank(c) && c != 0x1A) {
        const int line = static_cast<int>(lines.size()) + 1;
        lines.clear();
        return {FileError::NotThisFormat, line};
      }
      current.push_back(static_cast<char>(c));
    }
    if (!current.empty()) {
      if (current.back() == '\r') current.pop_back();
      lines.push_back(std::move(current));
    }
  }

  // Then the statements.
  std::string keyword;     // first word of the open statement, upper case
  bool inStatement = false, keywordDone = false, freeParens = false;
  int depth = 0, statementLine = 0, statements = 0;
  auto fail = [&](FileError e, int line) {
    lines.clear();
    return FileStatus{e, line};
  };
  for (size_t li = 0; li < lines.size(); ++li) {
    const std::string &text = lines[li];
    const int lineNo = static_cast<int>(li) + 1;
    for (size_t i = 0; i < text.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      if (depth == 0 && (c == '!' || (c == '/' && i + 1 < text.size() && text[i + 1] == '/')))
        break;  // a comment runs to the end of the line
      if (!inStatement) {
        if (IsBlank(c) || c == 0x1A) continue;
        inStatement = true;
        keywordDone = false;
        keyword.clear();
        statementLine = lineNo;
      }
      if (c >= 0x80) return fail(FileError::BadFormat, lineNo);
      if (!keywordDone) {
        if (std::isalpha(c)) {
          keyword.push_back(static_cast<char>(std::toupper(c)));
          continue;
        }
        keywordDone = true;
        if (!IsCommand(keyword)) return fail(FileError::BadFormat, statementLine);
        freeParens = keyword == "PIO" || keyword == "PIOMAP";
      }
      if (c == '(') {
        if (++depth > 1) return fail(FileError::BadFormat, lineNo);
      } else if (c == ')') {
        if (--depth < 0) return fail(FileError::BadFormat, lineNo);
      } else if (c == ';') {
        if (depth != 0) return fail(FileError::BadFormat, lineNo);
        inStatement = false;
        ++statements;
      } else if (depth > 0 && !freeParens && !std::isxdigit(c) && !IsBlank(c)) {
        return fail(FileError::BadFormat, lineNo);
      }
    }
    // A keyword that ends with the line ends there.
    if (inStatement && !keywordDone && !keyword.empty()) {
      keywordDone = true;
      if (!IsCommand(keyword)) return fail(FileError::BadFormat, statementLine);
      freeParens = keyword == "PIO" || keyword == "PIOMAP";
    }
  }
  if (inStatement) return fail(FileError::Truncated, statementLine);
  if (statements == 0) return fail(FileError::NotThisFormat, 0);
  return {};
}

}  // namespace kiv
