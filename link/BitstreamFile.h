// The .bit files of the programmer's FPGA as the loader reads them: where the
// configuration data start and the 60-byte blocks it sends of them.  Qt-free
// and free of the link, for the fuzz target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kiv {

// The header is looked at up to this byte.
constexpr size_t kBitstreamHeaderLimit = 100;

// The configuration data of a .bit file: from its first 0xFF byte; without
// one in the first 100 bytes they start at byte 99 (none in a shorter file).
std::string_view BitstreamConfigurationData(std::string_view file);

// The data bytes of the blocks the loader sends, 60 a block, at most
// maxBlocks blocks: the data, padded with 0x00 after their end.  The end is
// seen only when a read fails, so data that fill the last block exactly are
// followed by a block of zeros (within maxBlocks).
std::vector<uint8_t> BitstreamBlockData(std::string_view data, int maxBlocks);

// True when the data open with the simulator stand-ins' mark.
bool OpensWithStandInMark(std::string_view data);

// What the whole file says of itself before any of it is sent.
enum class BitstreamFileFault {
  None,
  NoData,         // no 0xFF byte at all: no configuration data
  NotABitstream,  // no container the loader knows, or its header is not the one it declares
  CutShort,       // the data stop before the length the header declares
  TooLong,        // the declared data do not fit the blocks the model takes
};

// Checks a .bit file whole: its configuration data (from the first 0xFF,
// within the header limit) must open a container that declares their length
// -- the simulator's stand-in (0xFF "KIVSIM", the design name, 0x00, the
// length counted from the 0xFF, 4 bytes low first) or the FPGA maker's .bit
// (the field preamble, fields 'a' to 'd', then 'e' with the data length, 4
// bytes high first, the data right after it) -- and hold that length, at
// most maxBytes (what the model takes).
BitstreamFileFault CheckBitstreamFile(std::string_view file, size_t maxBytes);

}  // namespace kiv
