// The HEX load command's reading: the file in pieces, as the program reads
// it, with short reads.  Any bytes give a status; a good file stores only
// inside the buffer; and wherever the pieces cut the file, as long as a piece
// holds a whole line, the result is the one of the whole-file reader.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "shell/HexFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static std::vector<uint8_t> buffer(0x1000002);
  if (size < 3) return 0;
  // Byte 0: the buffer size and the load start; byte 1: the piece size;
  // byte 2: how short the reads come.
  const uint32_t bufferSize = (data[0] & 1) ? 0x800002 : 0x1000002;
  const uint32_t start = static_cast<uint32_t>(data[0] >> 1) << 16;
  const size_t piece = size_t{data[1]} * 4 + 1;
  const size_t shortRead = data[2];
  const uint8_t *file = data + 3;
  const size_t fileSize = size - 3;

  size_t at = 0, calls = 0;
  auto read = [&](uint8_t *dest, size_t n) -> long {
    ++calls;
    if (shortRead) n = std::min(n, 1 + (calls * shortRead) % 97);
    n = std::min(n, fileSize - at);
    std::memcpy(dest, file + at, n);
    at += n;
    return static_cast<long>(n);
  };
  kiv::HexImage pieces;
  const kiv::FileStatus st = kiv::ReadHexPieces(read, piece, start, bufferSize, pieces);
  if (st.Ok()) {
    if (pieces.highest >= bufferSize) __builtin_trap();
    for (const auto &r : pieces.runs)
      if (uint64_t{r.dest} + r.length > bufferSize || uint64_t{r.offset} + r.length > pieces.bytes.size())
        __builtin_trap();
    kiv::CommitHex(pieces, buffer.data(), bufferSize);
  }

  size_t longest = 0;
  for (size_t i = 0; i <= fileSize;) {
    const void *nl = std::memchr(file + i, '\n', fileSize - i);
    const size_t end = nl ? static_cast<size_t>(static_cast<const uint8_t *>(nl) - file) : fileSize;
    longest = std::max(longest, end - i + 1);
    i = end + 1;
  }
  if (piece >= longest) {
    kiv::HexImage whole;
    const kiv::FileStatus ws = kiv::ReadHex({file, fileSize}, start, bufferSize, whole);
    if (ws.error != st.error || ws.line != st.line || whole.highest != pieces.highest ||
        whole.bytes != pieces.bytes)
      __builtin_trap();
  }
  return 0;
}
