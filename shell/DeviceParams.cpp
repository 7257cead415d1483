#include "shell/DeviceParams.h"

#include <algorithm>
#include <cctype>
#include <climits>

namespace kiv {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%02x" at s[pos]: leading white space skipped, then up to two hex digits;
// 0 when there is no digit or pos lies past the end.
uint8_t HexPairAt(std::string_view s, size_t pos) {
  while (pos < s.size() && std::isspace(static_cast<unsigned char>(s[pos]))) ++pos;
  int v = 0;
  for (int n = 0; n < 2 && pos < s.size(); ++n, ++pos) {
    const int d = HexDigit(s[pos]);
    if (d < 0) break;
    v = v * 16 + d;
  }
  return static_cast<uint8_t>(v);
}

}  // namespace

DeviceParamsParts ParseDeviceParams(std::string_view params) {
  DeviceParamsParts p;
  params = params.substr(0, std::min<size_t>(params.size(), 499));
  // The string ends at a NUL, as the C string it was.
  if (size_t nul = params.find('\0'); nul != std::string_view::npos) params = params.substr(0, nul);
  const size_t blank = params.find(' ');
  if (blank == std::string_view::npos) return p;
  p.hasBlank = true;
  p.key.assign(params.substr(0, blank));
  const std::string rest(params.substr(blank + 1));
  p.variant = DecimalValue(rest.c_str());
  if (size_t hash = rest.find('#'); hash != std::string::npos) {
    for (int i = 0; i < 4; ++i) p.id[i] = HexPairAt(rest, hash + 1 + 3 * static_cast<size_t>(i));
  }
  return p;
}

int GetParamIn(std::string_view params, std::string_view key) {
  const size_t at = params.find(key);
  if (at == std::string_view::npos) return 0;
  const size_t eq = params.find('=', at);
  if (eq == std::string_view::npos) return 0;
  // DecimalValue needs a terminated string; a number is short.
  const std::string tail(params.substr(eq + 1, 64));
  return DecimalValue(tail.c_str());
}

std::string AdapterLabelFor(std::string_view params, std::string_view title) {
  if (size_t at = params.find("adp="); at != std::string_view::npos) {
    std::string label(params.substr(at + 4, 15));
    // The label is a line of the settings file: it ends at a line end (or any
    // control character), which a restored parameter string carries.
    for (size_t i = 0; i < label.size(); ++i) {
      if (static_cast<unsigned char>(label[i]) < 0x20) {
        label.resize(i);
        break;
      }
    }
    return label;
  }
  static const struct {
    const char *word;
    const char *adapter;
  } kAdapters[] = {
      {"*P44", "RLX-UNIV-44"},     {"*Q44", "RLX-UNIV-44TQ"},   {"48TSOP", "RLX-UNIV-48TS"},
      {"40TSOP", "RLX-UNIV-40TS"}, {"44P", "RLX-UNIV-44P"},     {"44PS", "RLX-UNIV-44PS"},
      {"32TSOP", "RLX-UNIV-32TS"}, {"32PLCC", "RLX-UNIV-32PLCC"},
  };
  std::string label;
  for (const auto &a : kAdapters) {
    if (title.find(a.word) != std::string_view::npos) label = a.adapter;
  }
  return label;
}

int DecimalValue(const char *s) {
  if (!s) return 0;
  while (*s && std::isspace(static_cast<unsigned char>(*s))) ++s;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  long long v = 0;
  while (std::isdigit(static_cast<unsigned char>(*s))) {
    v = v * 10 + (*s++ - '0');
    if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) v = -v;
  if (v > INT_MAX) v = INT_MAX;
  if (v < INT_MIN) v = INT_MIN;
  return static_cast<int>(v);
}

}  // namespace kiv
