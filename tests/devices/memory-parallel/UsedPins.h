// The socket pins a wide-bus chip model's part uses, for the tests that
// compare a row's contact mask with its part.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "sim/chips/WideBus.h"

namespace kiv::test {

// The socket pins of the leads a wide-bus part uses (its adapter may reach
// leads the part leaves unconnected): the address leads its size needs, the
// data, control and supply leads.
inline uint64_t UsedPins(const sim::ChipModel &model) {
  const auto &chip = dynamic_cast<const sim::WideBusChip &>(model);
  const sim::WidePinout &p = chip.Pins();
  std::vector<int> leads = p.data;
  const size_t units = chip.Contents().size() / std::max<size_t>(1, p.data.size() / 8);
  size_t bits = 0;
  while ((size_t{1} << bits) < units) ++bits;
  for (size_t k = 0; k < p.address.size() && (p.rc || k < bits); ++k) leads.push_back(p.address[k]);
  for (const int lead : {p.ce, p.oe, p.we, p.rp, p.wp, p.vpp, p.rc, p.modeHigh})
    if (lead) leads.push_back(lead);
  leads.insert(leads.end(), p.supply.vcc.begin(), p.supply.vcc.end());
  leads.insert(leads.end(), p.supply.gnd.begin(), p.supply.gnd.end());
  return chip.At().Pins(leads);
}

}  // namespace kiv::test
