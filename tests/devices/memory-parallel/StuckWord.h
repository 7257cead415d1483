// A memory chip model with one word of an area that does not take what its
// programming writes (a cell that does not take, a protection that does not
// set): after every change of the socket the word is back at its value.  For
// the tests that a step which writes the word reads all of it back.
#pragma once

#include <string>
#include <utility>

#include "sim/ChipModel.h"

namespace kiv::test {

// The index of a model's area by its name in AreaList (the list's size when
// it has none).
inline size_t AreaNamed(const sim::ChipModel &chip, const std::string &name) {
  const std::vector<sim::ChipArea> areas = chip.AreaList();
  size_t i = 0;
  while (i < areas.size() && areas[i].name != name) ++i;
  return i;
}

template <class Chip>
class StuckWord : public Chip {
 public:
  template <class... Args>
  StuckWord(const std::string &area, uint32_t word, uint32_t value, Args &&...args)
      : Chip(std::forward<Args>(args)...), area_(AreaNamed(*this, area)), word_(word), value_(value) {
    Hold();
  }
  void Update(const sim::SocketState &s) override {
    Chip::Update(s);
    Hold();
  }
  void Readdress(const sim::SocketState &s) override {
    Chip::Readdress(s);
    Hold();
  }

 private:
  void Hold() { this->SetHeldWord(area_, word_, value_); }
  size_t area_;
  uint32_t word_, value_;
};

}  // namespace kiv::test
