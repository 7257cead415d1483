// The rows' parts of the PIC forms that take their sizes, packages and
// waits from the device line.  Sizes, device IDs and packages are those of
// the parts' data sheets and programming sheets; the waits are in
// milliseconds of CmdWait1ms.  A programming sheet gives the least
// a cycle needs (an externally timed TPROG, or the time a self-timed cycle
// ignores commands) and no longest: the longest taken is the shipped
// lines' own, so a wait past it is refused rather than slept through.
#include "devices/mcu-pic/PicParts.h"

#include <algorithm>

#include "devices/common/DeviceForm.h"
#include "platform/Edition.h"
#include "shell/DeviceParams.h"

namespace kiv {

namespace {

// The keys of the forms whose set-up reads the sizes (ApplySizeKeys): the
// data controls follow ee=, the configuration captions cfg=.
const std::vector<const char *> kSizeKeys = {"fla=", "ee=", "cfg=", "pkg="};

std::vector<PicClassParts> BuildTables() {
  std::vector<PicClassParts> t;
  // PIC16F873A/874A/876A/877A, DS39589 (PIC16F87XA Flash Memory
  // Programming sheet): Begin Programming Only is externally timed,
  // TPROG 1 ms.
  t.push_back({"TP16f87xa1",
               kSizeKeys,
               {{7, "PIC16F873A", 0x0e, 0x40, "fla=4096 ee=128 cfg=1 pkg=28", 1, 1},
                {8, "PIC16F874A", 0x0e, 0x60, "fla=4096 ee=128 cfg=1 pkg=40", 1, 1},
                {7, "PIC16F876A", 0x0e, 0x00, "fla=8192 ee=256 cfg=1 pkg=28", 1, 1},
                {8, "PIC16F877A", 0x0e, 0x20, "fla=8192 ee=256 cfg=1 pkg=40", 1, 1}}});
  // PIC16F627A/628A/648A, DS41196: Begin Erase/Programming writes program
  // memory in 4 ms (self-timed).
  t.push_back({"TP16f628a1",
               kSizeKeys,
               {{9, "PIC16F627A", 0x10, 0x40, "fla=1024 ee=128 pkg=18", 4, 5},
                {9, "PIC16F628A", 0x10, 0x60, "fla=2048 ee=128 pkg=18", 4, 5},
                {9, "PIC16F648A", 0x11, 0x00, "fla=4096 ee=256 pkg=18", 4, 5}}});
  // PIC12F629/675 and PIC16F630/676, DS41191: Begin Programming is
  // internally timed, TPROG 2.5 ms for program memory.
  t.push_back({"TP12fxxx",
               kSizeKeys,
               {{9, "PIC12F629", 0x0f, 0x80, "fla=1024 ee=128 cfg=0 pkg=8", 3, 3},
                {9, "PIC12F675", 0x0f, 0xc0, "fla=1024 ee=128 cfg=0 pkg=8", 3, 3}}});
  t.push_back({"TP16f630x",
               kSizeKeys,
               {{9, "PIC16F630", 0x10, 0xc0, "fla=1024 ee=128 cfg=0 pkg=14", 3, 3},
                {9, "PIC16F676", 0x10, 0xe0, "fla=1024 ee=128 cfg=0 pkg=14", 3, 3}}});
  // PIC12F683, PIC16F684/688, DS41204: timing as DS41191 (2.5 ms).
  t.push_back({"TP12f16f6xx1",
               kSizeKeys,
               {{9, "PIC12F683", 0x04, 0x60, "fla=2048 ee=256 cfg=2 pkg=8", 3, 3},
                {9, "PIC16F684", 0x10, 0x80, "fla=2048 ee=256 cfg=2 pkg=14", 3, 3},
                {9, "PIC16F688", 0x11, 0x80, "fla=4096 ee=256 cfg=2 pkg=14", 3, 3}}});
  // PIC16F870-874/876/877, DS39025: Begin Programming Only is internally
  // timed, 4 ms.
  t.push_back({"TP16fEEx",
               kSizeKeys,
               {{1, "PIC16F870", 0x0d, 0x00, "fla=2048 ee=64 cfg=0 pkg=28", 4, 4},
                {2, "PIC16F871", 0x0d, 0x20, "fla=2048 ee=64 cfg=0 pkg=40", 4, 4},
                {3, "PIC16F872", 0x08, 0xe0, "fla=2048 ee=64 cfg=0 pkg=28", 4, 4},
                {4, "PIC16F873", 0x09, 0x60, "fla=4096 ee=128 cfg=0 pkg=28", 4, 4},
                {5, "PIC16F874", 0x09, 0x20, "fla=4096 ee=128 cfg=0 pkg=40", 4, 4},
                {7, "PIC16F876", 0x09, 0xe0, "fla=8192 ee=256 cfg=0 pkg=28", 4, 4},
                {8, "PIC16F877", 0x09, 0xa0, "fla=8192 ee=256 cfg=0 pkg=40", 4, 4}}});
  // PIC16F72-77, DS30324, and PIC16F767/777, DS30492 (two configuration
  // words: cf2=): no data EEPROM; the form times its own 3 ms TPROG and
  // reads no dly=.
  std::vector<const char *> fx = kSizeKeys;
  fx.push_back("cf2=");
  t.push_back({"TP16fx",
               fx,
               {{3, "PIC16F72", 0x00, 0xa0, "fla=2048 cfg=2 pkg=28", 0, 0},
                {4, "PIC16F73", 0x06, 0x00, "fla=4096 cfg=2 pkg=28", 0, 0},
                {5, "PIC16F74", 0x06, 0x20, "fla=4096 cfg=2 pkg=40", 0, 0},
                {7, "PIC16F76", 0x06, 0x40, "fla=8192 cfg=2 pkg=28", 0, 0},
                {8, "PIC16F77", 0x06, 0x60, "fla=8192 cfg=2 pkg=40", 0, 0},
                {8, "PIC16F777", 0x0d, 0xe0, "fla=8192 cfg=7 cf2=1 pkg=40", 0, 0},
                {9, "PIC16F767", 0x0e, 0xa0, "fla=8192 cfg=7 cf2=1 pkg=28", 0, 0}}});
  // The PIC16C6X/7X/62X EPROM parts, DS30228: no device ID; fla= in words,
  // cfg= the configuration captions of the part's word.
  t.push_back({"TP16cxxx1",
               {"fla=", "cfg=", "pkg="},
               {{1, "PIC16C64", 0, 0, "fla=2048 cfg=1 pkg=40", 0, 0},
                {2, "PIC16C64A", 0, 0, "fla=2048 cfg=2 pkg=40", 0, 0},
                {3, "PIC16C65", 0, 0, "fla=4096 cfg=1 pkg=40", 0, 0},
                {4, "PIC16C65A", 0, 0, "fla=4096 cfg=2 pkg=40", 0, 0},
                {5, "PIC16C74", 0, 0, "fla=4096 cfg=1 pkg=40", 0, 0},
                {6, "PIC16C74B PLCC44", 0, 0, "fla=4096 cfg=2 pkg=44", 0, 0},
                {6, "PIC16C74B TQFP44", 0, 0, "fla=4096 cfg=2 pkg=45", 0, 0},
                {7, "PIC16C71", 0, 0, "fla=1024 cfg=0 pkg=18", 0, 0},
                {8, "PIC16C61", 0, 0, "fla=1024 cfg=0 pkg=18", 0, 0},
                {9, "PIC16C620", 0, 0, "fla=512 cfg=2 pkg=18", 0, 0},
                {10, "PIC16C621", 0, 0, "fla=1024 cfg=2 pkg=18", 0, 0},
                {11, "PIC16C622", 0, 0, "fla=2048 cfg=2 pkg=18", 0, 0},
                {12, "PIC16C62", 0, 0, "fla=2048 cfg=1 pkg=28", 0, 0},
                {13, "PIC16C73", 0, 0, "fla=4096 cfg=1 pkg=28", 0, 0},
                {14, "PIC16C72", 0, 0, "fla=2048 cfg=2 pkg=28", 0, 0},
                {15, "PIC16C76", 0, 0, "fla=8192 cfg=2 pkg=28", 0, 0},
                {16, "PIC16C77", 0, 0, "fla=8192 cfg=2 pkg=40", 0, 0}}});
  // PIC12F508/509/510 and PIC16F505, DS41227 (DS41257 for the PIC12F510):
  // End Programming after TPROG 2 ms; no device ID.
  t.push_back({"TP16f50x1",
               {"fla=", "cfg=", "pkg="},
               {{1, "PIC12F508", 0, 0, "fla=512 cfg=2 pkg=8", 2, 2},
                {2, "PIC16F505", 0, 0, "fla=1024 cfg=0 pkg=14", 2, 2},
                {2, "PIC12F509", 0, 0, "fla=1024 cfg=2 pkg=8", 2, 2},
                {3, "PIC12F510", 0, 0, "fla=1024 cfg=3 pkg=8", 2, 2}}});
  // PIC16F54 and PIC16F57, DS41207: End Programming after TPROG 2 ms; the
  // PIC16F57's DIP28 is the form's package 29.
  t.push_back({"TP16f5x",
               {"fla=", "pkg="},
               {{1, "PIC16F54", 0, 0, "fla=512 pkg=18", 2, 2}, {2, "PIC16F57", 0, 0, "fla=2048 pkg=29", 2, 2}}});
  // PIC18F242/252/442/452 and 248/258/448/458, DS39576 (PIC18FXX2/XX8
  // Flash Microcontroller Programming sheet): P9 1 ms a program
  // pulse, P11 5 ms a data-EEPROM write (the chip model's figure).
  t.push_back({"TP18fxx2",
               {"fla=", "ee=", "pkg="},
               {{1, "PIC18F242", 0x80, 0x04, "fla=16384 ee=256 pkg=28", 1, 1, 5, 5},
                {1, "PIC18F252", 0x00, 0x04, "fla=32768 ee=256 pkg=28", 1, 1, 5, 5},
                {1, "PIC18F442", 0xa0, 0x04, "fla=16384 ee=256 pkg=40", 1, 1, 5, 5},
                {1, "PIC18F442 PLCC44", 0xa0, 0x04, "fla=16384 ee=256 pkg=44", 1, 1, 5, 5},
                {1, "PIC18F452", 0x20, 0x04, "fla=32768 ee=256 pkg=40", 1, 1, 5, 5},
                {1, "PIC18F452 PLCC44", 0x20, 0x04, "fla=32768 ee=256 pkg=44", 1, 1, 5, 5},
                {1, "PIC18F248", 0x00, 0x08, "fla=16384 ee=256 pkg=28", 1, 1, 5, 5},
                {1, "PIC18F258", 0x40, 0x08, "fla=32768 ee=256 pkg=28", 1, 1, 5, 5},
                {1, "PIC18F448", 0x20, 0x08, "fla=16384 ee=256 pkg=40", 1, 1, 5, 5},
                {1, "PIC18F458", 0x60, 0x08, "fla=32768 ee=256 pkg=40", 1, 1, 5, 5}}});
  // PIC18C242/252/442/452, DS39028 (PIC18CXX2 EPROM programming): a
  // programming pulse of P9 100 us or more; the shipped lines' 1 ms.  No
  // device ID; pm= picks the contact masks of the package.
  t.push_back({"TP18cxxx",
               {"fla=", "pkg=", "pm="},
               {{1, "PIC18C242", 0, 0, "fla=16384 pm=1 pkg=28", 1, 1},
                {1, "PIC18C252", 0, 0, "fla=32768 pm=1 pkg=28", 1, 1},
                {1, "PIC18C442", 0, 0, "fla=16384 pm=2 pkg=40", 1, 1},
                {1, "PIC18C452", 0, 0, "fla=32768 pm=2 pkg=40", 1, 1},
                {1, "PIC18C452 PLCC44", 0, 0, "fla=32768 pkg=44", 1, 1}}});
  // PIC17C42A/43/44, DS30274 (PIC17C4X EPROM programming): fla= in words;
  // the form keeps dly= and eet= and uses neither.
  t.push_back({"TP17c4x",
               {"fla=", "pkg=", "pm="},
               {{1, "PIC17C42A", 0, 0, "fla=2048 pm=2 pkg=40", 0, 0},
                {1, "PIC17C43", 0, 0, "fla=4096 pm=2 pkg=40", 0, 0},
                {1, "PIC17C44", 0, 0, "fla=8192 pm=2 pkg=40", 0, 0},
                {1, "PIC17C44 PLCC44", 0, 0, "fla=8192 pkg=44", 0, 0}}});
  return t;
}

// The first key of part p the line does not match ("" when it matches
// every one), and the part's value or window for the refusal.
struct Miss {
  std::string key;
  int value = 0;
  std::string wanted;
  int count = 0;
};

Miss Compare(const PicClassParts &c, const PicPart &p, const std::string &params) {
  Miss m;
  const auto note = [&m](const char *key, int value, const std::string &wanted) {
    if (m.count++ == 0) {
      m.key = key;
      m.value = value;
      m.wanted = wanted;
    }
  };
  for (const char *key : c.exactKeys) {
    const int v = GetParamIn(params, key), want = GetParamIn(p.keys, key);
    if (v != want) note(key, v, Format("%s%d", key, want));
  }
  const auto window = [&](const char *key, int lo, int hi) {
    if (hi <= 0) return;
    const int v = GetParamIn(params, key);
    if (v < lo || v > hi)
      note(key, v, lo == hi ? Format("%s%d (ms)", key, lo) : Format("%s%d~%d (ms)", key, lo, hi));
  };
  window("dly=", p.dlyMin, p.dlyMax);
  window("eet=", p.eetMin, p.eetMax);
  return m;
}

}  // namespace

const std::vector<PicClassParts> &PicPartTables() {
  static const std::vector<PicClassParts> t = BuildTables();
  return t;
}

const PicClassParts *PicPartsOf(const std::string &formClass) {
  for (const PicClassParts &c : PicPartTables())
    if (formClass == c.formClass) return &c;
  return nullptr;
}

bool PicRowHasParts(const PicClassParts &c, int variant) {
  return std::any_of(c.parts.begin(), c.parts.end(), [variant](const PicPart &p) { return p.variant == variant; });
}

std::string PicPartLineFault(const PicClassParts &c, int variant, const std::string &params) {
  const DeviceParamsParts line = ParseDeviceParams(params);
  // A signature of 00 or 01 asks for no device-ID check: any part of the row.
  const bool hasId = line.id[0] > 1;
  const PicPart *nearest = nullptr;
  Miss best;
  bool idKnown = false;
  for (const PicPart &p : c.parts) {
    if (p.variant != variant) continue;
    if (hasId && (p.id0 != line.id[0] || p.id1 != line.id[1])) continue;
    idKnown = true;
    const Miss m = Compare(c, p, params);
    if (m.count == 0) return "";
    if (!nearest || m.count < best.count) {
      nearest = &p;
      best = m;
    }
  }
  if (!idKnown && !hasId)
    return Format(T("本窗口的器件表第 %d 行没有器件", "Row %d of this form's table holds no part"), variant);
  if (!idKnown)
    return Format(T("器件行的识别码 #%02x %02x 不是本行任何器件的", "The device line's ID #%02x %02x is that of no part of its row"),
                  line.id[0], line.id[1]);
  return Format(T("器件行的 %s%d 不合器件 %s (%s)!", "The device line's %s%d does not fit the part %s (%s)!"),
                best.key.c_str(), best.value, nearest->name, best.wanted.c_str());
}

}  // namespace kiv
