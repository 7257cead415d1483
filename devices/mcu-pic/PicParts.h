// The parts behind each row of the PIC forms whose device lines describe
// the chip ("fla=", "ee=", "cfg=", "pkg=", "pm=", waits): what every key a
// form reads may be on a row, as data, and the one check of a line against
// it, run at selection before anything is powered.
#pragma once

#include <string>
#include <vector>

namespace kiv {

// One part (in one package) on a row of a form's table.
struct PicPart {
  int variant;
  const char *name;
  // The device ID as a line's signature gives it ("#0e 40": bits 13-5 of
  // the ID word, revision bits clear); {0, 0} for a part without one.
  unsigned char id0, id1;
  // The values of the class's exact keys (a key missing here is 0).
  const char *keys;
  // The programming wait (dly=) and the data-EEPROM write wait (eet=) in
  // milliseconds, from the part's programming sheet; {0, 0}: the
  // class does not read it.
  int dlyMin, dlyMax;
  int eetMin = 0, eetMax = 0;
};

// The parts of a form class, the keys a line must give as one of them does,
// and the programming sheet they come from.
struct PicClassParts {
  const char *formClass;
  std::vector<const char *> exactKeys;
  std::vector<PicPart> parts;
};

const std::vector<PicClassParts> &PicPartTables();
const PicClassParts *PicPartsOf(const std::string &formClass);
// Whether a part of the class sits on the row.
bool PicRowHasParts(const PicClassParts &c, int variant);
// "" when the line's keys are those of one part of its row (its signature,
// where it gives one, naming that part); else the refusal, naming the first
// key of the nearest part that the line does not match.
std::string PicPartLineFault(const PicClassParts &c, int variant, const std::string &params);

}  // namespace kiv
