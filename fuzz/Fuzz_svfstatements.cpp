// SVF player's statement parser: any text parses or is refused with a line.
#include <cstdint>
#include <string>
#include <vector>

#include "devices/logic/SvfStatements.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') lines.emplace_back();
    else lines.back().push_back(static_cast<char>(data[i]));
  }
  const kiv::svf::ParseResult r = kiv::svf::Parse(lines);
  if (!r.ok && (r.errorLine < 1 || r.errorLine > static_cast<int>(lines.size()) || !r.statements.empty()))
    __builtin_trap();
  for (const auto &st : r.statements) {
    const auto &s = st.scan;
    if (s.tdi.bytes.size() != (s.tdi.bits + 7) / 8 || s.mask.bits != s.tdi.bits) __builtin_trap();
    if (s.tdo && s.tdo->bits != s.tdi.bits) __builtin_trap();
  }
  return 0;
}
