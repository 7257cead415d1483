// An evaluator of our own for the analyser's printed equations: it reads the
// header ("P32 = " / "!P32 = ") and the term lines back, so that tests compare
// what the user sees with the recorded table.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

// Reads "P32 = " / "!P32 = " and the term lines; returns the value at v.
struct PrintedEquation {
  bool negative = false;
  std::vector<std::vector<std::pair<int, bool>>> terms;  // (input index, true level)

  explicit PrintedEquation(const std::vector<std::string> &lines) {
    EXPECT_FALSE(lines.empty());
    negative = lines[0].rfind("!P", 0) == 0;
    for (size_t i = 1; i < lines.size(); ++i) {
      const std::string &l = lines[i];
      EXPECT_EQ(l.substr(0, 4), i == 1 ? "    " : "  + ") << l;
      std::vector<std::pair<int, bool>> term;
      std::string rest = l.substr(4);
      size_t pos = 0;
      while (pos < rest.size()) {
        size_t end = rest.find(" * ", pos);
        if (end == std::string::npos) end = rest.size();
        std::string lit = rest.substr(pos, end - pos);
        const bool neg = !lit.empty() && lit[0] == '!';
        if (neg) lit.erase(0, 1);
        EXPECT_EQ(lit[0], 'P') << l;
        term.emplace_back(std::stoi(lit.substr(1)) - 1, !neg);
        pos = end + 3;
      }
      terms.push_back(term);
    }
  }
  bool Active(uint32_t v) const {
    for (const auto &t : terms) {
      bool all = true;
      for (auto [k, level] : t) all = all && (((v >> k) & 1) != 0) == level;
      if (all) return true;
    }
    return false;
  }
};

}  // namespace
