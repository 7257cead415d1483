// JEDEC fixtures of the PLD tests and a decode of our own, independent of
// the program's reader, to check them and what the forms write.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sim/ChipModel.h"
#include "sim/SimProgrammer.h"
#include "sim/chips/Gal.h"
#include "sim/chips/Gal22v10.h"

namespace {

// How many commands of the last logs start with the opcode.
[[maybe_unused]] int CountCommands(const sim::SimProgrammer &sim, uint8_t opcode) {
  int n = 0;
  for (const auto &c : sim.Commands()) n += c.bytes[0] == opcode;
  return n;
}

[[maybe_unused]] std::string ReadFixture(const std::string &name) {
  std::ifstream in(std::string(KIVDEX_PLD_FIXTURES) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A JEDEC decode of our own, independent of the program's reader: the fields
// between '*', QF the fuse count, F the default, L lists; stops at C.
struct Decoded {
  std::string fuses;
  unsigned checksum = 0;  // the C field
};
[[maybe_unused]] Decoded Decode(const std::string &text) {
  Decoded d;
  std::vector<std::string> fields;
  std::string cur;
  for (char c : text.substr(text.find('*') + 1)) {
    if (c == '*') {
      fields.push_back(cur);
      cur.clear();
    } else if (c != '\r' && c != '\n' && c != '\x03') {
      cur += c;
    }
  }
  char deflt = '0';
  for (std::string f : fields) {
    f.erase(0, f.find_first_not_of(' '));
    if (f.rfind("QF", 0) == 0) d.fuses.assign(std::stoul(f.substr(2)), deflt);
    if (f.rfind("F", 0) == 0) deflt = f[1];
    if (f.rfind("L", 0) == 0) {
      size_t at = 1;
      const unsigned first = std::stoul(f.substr(1), &at);
      unsigned i = first;
      for (char c : f.substr(1 + at))
        if (c == '0' || c == '1') d.fuses[i++] = c;
    }
    if (f.rfind("C", 0) == 0) d.checksum = std::stoul(f.substr(1), nullptr, 16);
  }
  for (char &c : d.fuses)
    if (c != '0' && c != '1') c = deflt;
  return d;
}

// The fuse map of the PLD tests a user loads for a chip of that many fuses.
[[maybe_unused]] const std::map<size_t, const char *> kPldMaps = {
    {2194, "simple16v8.jed"}, {2706, "simple20v8.jed"}, {5892, "logic22v10.jed"}};

// A PLD model's fuses in JEDEC order ("" for any other chip).
[[maybe_unused]] std::string ChipFuses(const sim::ChipModel *chip) {
  if (auto *gal = dynamic_cast<const sim::GalChip *>(chip)) return gal->Fuses();
  if (auto *g22 = dynamic_cast<const sim::Gal22v10Chip *>(chip)) return g22->Fuses();
  return "";
}

[[maybe_unused]] unsigned Checksum(const std::string &fuses) {
  unsigned sum = 0;
  for (size_t k = 0; k < fuses.size(); k += 8) {
    unsigned byte = 0;
    for (size_t j = 0; j < 8 && k + j < fuses.size(); ++j)
      if (fuses[k + j] == '1') byte |= 1u << j;
    sum = (sum + byte) & 0xFFFF;
  }
  return sum;
}

// Runs a table of fixtures/make_logic_maps.py on a chip powered as in a
// board (chip pin p on socket pin p + offset): "in" lines drive input pins,
// "clk" takes pin 1 high and low, "out" lines expect each pin's level or
// "Z" (not driven by the chip).  The socket is left without supplies.
[[maybe_unused]] void RunLogicTable(sim::SimProgrammer &sim, const sim::ChipModel &chip, const std::string &table, int offset,
                   int vccPin, int gndPin) {
  sim::SocketState &s = sim.Socket();
  s.driven = s.high = 0;
  s.vccMv = 5000;
  s.vccPin = vccPin;
  s.gndPin = gndPin;
  auto drive = [&](int pin, bool high) {
    s.driven |= sim::Bit(pin + offset);
    s.high = high ? s.high | sim::Bit(pin + offset) : s.high & ~sim::Bit(pin + offset);
  };
  drive(1, false);
  sim.Settle();
  std::istringstream lines(table);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    std::istringstream words(line);
    std::string what, pair;
    words >> what;
    if (what == "clk") {
      drive(1, true);
      sim.Settle();
      drive(1, false);
      sim.Settle();
      continue;
    }
    if (what != "in" && what != "out") continue;
    while (words >> pair) {
      const int pin = std::stoi(pair.substr(0, pair.find('=')));
      const char v = pair.back();
      if (what == "in") {
        drive(pin, v == '1');
      } else if (v == 'Z') {
        EXPECT_FALSE(chip.OutputEnable() & sim::Bit(pin + offset)) << "line " << number << ": pin " << pin;
      } else {
        EXPECT_TRUE(chip.OutputEnable() & sim::Bit(pin + offset)) << "line " << number << ": pin " << pin;
        EXPECT_EQ(sim.Level(pin + offset), v == '1') << "line " << number << ": pin " << pin;
      }
    }
    if (what == "in") sim.Settle();
  }
  s.vccPin = s.gndPin = 0;
  s.driven = s.high = 0;
  sim.Settle();
}

}  // namespace
