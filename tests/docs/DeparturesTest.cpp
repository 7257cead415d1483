// The departure table of docs/programmer.md names each place as
// "path (Function, ...)", later files of one cell relative to the first one's
// folder: every file must exist and hold every name, so that a reader finds
// the place and a rename or a move cannot leave the table pointing nowhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace departures_test {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Split(const std::string &s, char sep) {
  std::vector<std::string> out;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, sep)) {
    const auto b = part.find_first_not_of(' ');
    const auto e = part.find_last_not_of(' ');
    out.push_back(b == std::string::npos ? std::string() : part.substr(b, e - b + 1));
  }
  return out;
}

bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// `word` with no name character right before or after it.  (A plain search:
// a regular expression over every named source file costs many seconds in
// the sanitizer build.)
bool HasWord(const std::string &text, const std::string &word) {
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    const size_t end = at + word.size();
    if ((at == 0 || !IsNameChar(text[at - 1])) && (end == text.size() || !IsNameChar(text[end]))) return true;
  }
  return false;
}

// The first cells of the rows of the departure section's tables.
std::vector<std::string> PlaceCells() {
  std::ifstream in(fs::path(KIVDEX_SOURCE_DIR) / "docs/programmer.md");
  std::vector<std::string> cells;
  std::string line;
  bool inSection = false;
  while (std::getline(in, line)) {
    if (line.rfind("## ", 0) == 0) inSection = line.find("Departures") != std::string::npos;
    if (!inSection || line.rfind("| ", 0) != 0) continue;
    const std::string cell = Split(line.substr(2), '|').front();
    if (cell == "Where") continue;
    cells.push_back(cell);
  }
  return cells;
}

TEST(DepartureTable, EveryPlaceNamesAnExistingFileAndFunction) {
  const std::vector<std::string> cells = PlaceCells();
  ASSERT_GT(cells.size(), 50u);
  // "dir/File.cpp (A::B, C), Other.cpp (D)"
  const std::regex group(R"(([A-Za-z0-9_./-]+\.(?:cpp|h)) \(([^)]*)\))");
  const std::regex nameForm(R"([A-Za-z_]\w*(::~?\w+)*)");
  for (const std::string &cell : cells) {
    SCOPED_TRACE(cell);
    auto it = std::sregex_iterator(cell.begin(), cell.end(), group);
    ASSERT_NE(it, std::sregex_iterator()) << "no \"file (Function)\" in the cell";
    fs::path folder;
    for (; it != std::sregex_iterator(); ++it) {
      fs::path file = (*it)[1].str();
      if (file.has_parent_path())
        folder = file.parent_path();
      else
        file = folder / file;
      const fs::path full = fs::path(KIVDEX_SOURCE_DIR) / file;
      ASSERT_TRUE(fs::is_regular_file(full)) << file;
      const std::string text = ReadFile(full);
      for (const std::string &name : Split((*it)[2].str(), ',')) {
        ASSERT_TRUE(std::regex_match(name, nameForm)) << "not a name: " << name;
        const auto colons = name.rfind("::");
        const std::string last = colons == std::string::npos ? name : name.substr(colons + 2);
        EXPECT_TRUE(HasWord(text, last)) << name << " not in " << file;
        if (colons != std::string::npos) {
          const std::string owner = name.substr(0, colons);
          EXPECT_TRUE(text.find(name) != std::string::npos || HasWord(text, "class " + owner) ||
                      HasWord(text, "struct " + owner))
              << name << " not in " << file;
        }
      }
    }
  }
}

}  // namespace departures_test
