// Our own IC tester vector libraries are written as one text per chip type,
// taken from the maker's function table, and turned into library records:
//
//   # the datasheet the table comes from
//   type 0                 type number in the library (74xx00: 0, 4011: 11)
//   pins 14                DIP pin count; pin pins/2 sits on socket pin 20
//   vcc 14
//   gnd 7
//   gate 1 2 : 3           input pins : output pins, one line per gate
//   gate 4 5 : 6
//   table                  rows apply to every gate at once
//   H H : L                levels of the inputs : expected outputs
//   L X : H                X among inputs: every level; among outputs: not compared
//   repeat 12              run the two rows before 12 more times
//
// Every record starts with a drive-only step holding all inputs high (weak)
// with the VCC pin code.  Driven highs are weak and outputs are driven high,
// so a chip that is not of the type under test is not fought by the tester
// before the first compared step finds it different.  No Qt.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kiv::ictest {

struct TextResult {
  bool ok = false;
  int line = 0;            // the bad line, from 1
  std::string error;
  std::vector<uint8_t> record;  // header and steps, as stored in a library file
};

// Socket pin of a DIP pin, the chip seated with its ground (pin pins/2) on
// socket pin 20.
int SocketPinOf(int dipPin, int pinCount);

TextResult RecordFromText(const std::string &text);

// A whole library: the records in order and the end record 'E'.
std::vector<uint8_t> LibraryFile(const std::vector<std::vector<uint8_t>> &records);

}  // namespace kiv::ictest
