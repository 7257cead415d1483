// JEDEC reader and the writer fed with what it read.
#include <cstdint>
#include <vector>

#include "shell/Jedec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static std::vector<uint8_t> buffer(70000);
  kiv::JedecImage image;
  if (!kiv::ReadJedec({data, size}, static_cast<uint32_t>(buffer.size()), image).Ok()) return 0;
  (void)kiv::JedecFuseChecksumDiffers(image);
  kiv::CommitJedec(image, 44, 132, buffer.data(), buffer.size());
  const std::string text = kiv::WriteJedec(buffer.data(), buffer.size(), 44, 138 * 44, "");
  kiv::JedecImage again;
  if (!kiv::ReadJedec({reinterpret_cast<const uint8_t *>(text.data()), text.size()},
                      static_cast<uint32_t>(buffer.size()), again).Ok())
    __builtin_trap();
  // What the writer writes, the reader finds whole: its checksum agrees.
  if (kiv::JedecFuseChecksumDiffers(again) || kiv::JedecTransmissionChecksumDiffers(again)) __builtin_trap();
  return 0;
}
