// The fuse write and the lock write an AVR form last made on the chip in the
// socket, kept side by side for the verify: each with the read that gives
// its bytes back (`Read`, the skeleton's own) and its bytes as written.  A
// write replaces the kept write of its own kind only; the chip erase, which
// clears the lock bits and leaves the fuses, drops the lock write's.  The
// frame keeps all their bytes (DeviceForm::NoteWordsWritten) and forgets
// them at a set-up and at a new auto pass: the writes kept here go with
// them.
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

#include "devices/common/DeviceForm.h"

namespace kiv {

template <class Read>
class AvrKeptWrites {
 public:
  struct Write {
    bool lock = false;
    Read read;
    std::vector<WrittenWord> words;
  };

  // `add` in place of the kept write of its kind, its bytes noted with the
  // frame with the other kind's.
  void Keep(DeviceForm &form, Write add) {
    const bool lock = add.lock;
    Drop(form, lock, &add);
  }
  // The kept write of kind `lock` is no longer on the chip.
  void Forget(DeviceForm &form, bool lock) { Drop(form, lock, nullptr); }
  // In the order of the words the frame holds.
  const std::vector<Write> &Writes() const { return kept_; }

 private:
  std::vector<WrittenWord> Words() const {
    std::vector<WrittenWord> all;
    for (const Write &w : kept_) all.insert(all.end(), w.words.begin(), w.words.end());
    return all;
  }
  void Drop(DeviceForm &form, bool lock, Write *add) {
    // The words the frame holds, only looked at: the read-back returns
    // false, which reads nothing and judges nothing.
    std::vector<WrittenWord> noted;
    form.WrittenWordsHeld(
        [&noted](std::vector<WrittenWord> &w) {
          noted = w;
          return false;
        },
        "");
    const std::vector<WrittenWord> mine = Words();
    const bool same = noted.size() == mine.size() &&
                      std::equal(noted.begin(), noted.end(), mine.begin(), [](const WrittenWord &a, const WrittenWord &b) {
                        return a.wanted == b.wanted && a.read == b.read && a.mask == b.mask;
                      });
    if (!same) kept_.clear();  // forgotten by the frame: another chip's
    std::erase_if(kept_, [lock](const Write &w) { return w.lock == lock; });
    if (add) kept_.push_back(std::move(*add));
    form.NoteWordsWritten(Words());
  }

  std::vector<Write> kept_;
};

}  // namespace kiv
