#include "devices/memory-parallel/UnservedRows.h"

#include <map>
#include <vector>

namespace kiv {

namespace {

struct Unserved {
  int first, last;  // rows first..last
  const char *reason;
};

constexpr const char *kNoSuchPart = "no such part exists";
constexpr const char *kNoDocument = "no document gives what the line and the chip model need";
constexpr const char *kCannotProgram = "the form's sequence cannot program the part";
constexpr const char *kPlaceholder = "placeholder: the row names no part";

const std::map<std::string, std::vector<Unserved>> &Table() {
  static const std::map<std::string, std::vector<Unserved>> t = {
      // i28f257 (i28f040 the frame's address bound refuses: the form's
      // address pins reach 256 KB).
      {"TPi28fxxx", {{2, 2, kNoSuchPart}}},
      // 29F256, 29F020; the 29F004 boot rows (their erase puts 12 V on pin 1).
      {"TP29fxxx", {{1, 1, kNoSuchPart}, {4, 4, kNoSuchPart}, {10, 11, kCannotProgram}}},
      // AM29F256, AM29F512, AM29F020: no such AMD part.
      {"TAMD29f040x", {{1, 2, kNoSuchPart}, {4, 4, kNoSuchPart}}},
      {"TP29cx", {{6, 6, kNoDocument}}},                            // AT29C040 without the A
      {"TP28cx", {{2, 2, kNoDocument}, {5, 5, kNoDocument}, {7, 7, kNoDocument}}},
      // 2816 21 V; 2816A, 2817A, 2864A; the 28C256 at the form's speed.
      {"TP2816x",
       {{1, 1, kCannotProgram}, {2, 2, kNoDocument}, {4, 4, kNoDocument}, {6, 6, kNoDocument}, {8, 8, kCannotProgram}}},
      {"TX28cx1", {{1, 1, kCannotProgram}, {2, 2, kNoDocument}, {5, 8, kNoDocument}}},
      {"TSst29eex", {{1, 2, kNoSuchPart}, {6, 7, kNoSuchPart}}},
      {"TP27sfx", {{5, 5, kNoSuchPart}}},                           // WSST27SF040
      {"Tsst29xf1", {{1, 1, kNoSuchPart}}},                         // 29F256
      {"TW29cx", {{1, 2, kNoSuchPart}}},                            // W29C256, W29C257
      {"TEmtc29sf00x", {{1, 3, kPlaceholder}}},                     // 256, 257, 512: no maker part named
      // 28f256A to 28f020A (the SST28SF040A is the family's only part);
      // rows 7-19 empty.
      {"TSst28vf040", {{1, 5, kNoSuchPart}, {7, 19, kPlaceholder}}},
      // N82802AA and the AT49LL020/040/080.
      {"TI82802ax", {{1, 1, kNoDocument}, {8, 10, kNoDocument}}},
      // AT49F321 and MBM29F016A in 48-lead TSOP; the 34-lead DIP.
      {"TF640x", {{4, 8, kNoDocument}}},
      {"TMx29x161x1", {{2, 2, kNoDocument}}},                       // "em29f002dip32"
      {"Ti27cx", {{7, 7, kNoDocument}}},                            // M27V320 (SO44): its programming VCC
      // "tsop48at49f321"; MBM29F016A in 48-lead TSOP (its erase wait);
      // the 34-lead DIP.
      {"TP29f640x", {{1, 1, kNoDocument}, {9, 9, kNoDocument}, {12, 12, kNoDocument}}},
  };
  return t;
}

}  // namespace

const char *UnservedRowReason(const std::string &formClass, int variant) {
  const auto &t = Table();
  const auto it = t.find(formClass);
  if (it == t.end()) return nullptr;
  for (const Unserved &u : it->second)
    if (variant >= u.first && variant <= u.last) return u.reason;
  return nullptr;
}

}  // namespace kiv
