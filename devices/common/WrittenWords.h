// The words a configuration, fuse or lock write asked for, against what the
// chip gives back when they are read after the write.  A write ends in
// success only when every word reads as asked on the bits it names: a bit
// already programmed that the word wants erased, or a word the chip refused
// (a lock mode, a supply it did not take), fails it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace kiv {

struct WrittenWord {
  uint32_t wanted;  // the word written
  uint32_t read;    // the word read back
  uint32_t mask;    // the bits compared (the chip's implemented bits)
};

// The index of the first word whose compared bits differ, or -1.
template <class Words>
int FirstWordNotTakenOf(const Words &words) {
  int i = 0;
  for (const WrittenWord &w : words) {
    if ((w.wanted ^ w.read) & w.mask) return i;
    ++i;
  }
  return -1;
}
inline int FirstWordNotTaken(std::initializer_list<WrittenWord> words) { return FirstWordNotTakenOf(words); }
inline int FirstWordNotTaken(const std::vector<WrittenWord> &words) { return FirstWordNotTakenOf(words); }

}  // namespace kiv
