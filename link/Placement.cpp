// Where chips sit in the socket, for the placement pictures.
#include "link/Ep3.h"

namespace kiv {

namespace {
uint64_t Bit(int pin) { return pin >= 1 && pin <= 48 ? uint64_t{1} << (pin - 1) : 0; }
}  // namespace

PlacementView &PlacementView::Row(int vcc, int gnd, int vpp, uint64_t used) {
  vccPin = vcc;
  gndPin = gnd;
  vppPin = vpp;
  usedPins = used | Bit(vcc) | Bit(gnd) | Bit(vpp);
  return *this;
}

SocketPlace PlaceOfSocketPin(int pin) {
  if (pin >= 1 && pin <= 20) return {0, pin};
  if (pin >= 21 && pin <= 44) return {1, 41 - pin};
  if (pin >= 45 && pin <= 48) return {0, pin - 48};
  return {-1, 0};
}

int SocketPinAt(int column, int row) {
  if (row < -3 || row > 20 || column < 0 || column > 1) return 0;
  if (column == 0) return row >= 1 ? row : 48 + row;
  return 41 - row;
}

int SocketPinsOf(int model) { return Has48Pins(model) ? 48 : 40; }
bool SocketTurned(int model) { return model == 310 || model == 4150 || model == 4160; }

PlacementView DipPlacement(int model, int leads, int pin1) {
  PlacementView v;
  v.model = model;
  v.package = "DIP" + std::to_string(leads);
  v.leads = leads;
  v.pin1 = pin1;
  const SocketPlace p = PlaceOfSocketPin(pin1);
  const int half = leads / 2;
  for (int k = 1; k <= leads; ++k) {
    int pin;
    if (p.column == 0)  // lead 1 at the top of the left column
      pin = k <= half ? SocketPinAt(0, p.row + k - 1) : SocketPinAt(1, p.row + leads - k);
    else  // turned: lead 1 at the bottom of the right column
      pin = k <= half ? SocketPinAt(1, p.row - (k - 1)) : SocketPinAt(0, p.row - (leads - k));
    v.chipPins |= Bit(pin);
  }
  return v;
}

PlacementView AdapterPlacement(int model, const std::string &package, int leads) {
  PlacementView v;
  v.model = model;
  v.package = package;
  v.leads = leads;
  for (int pin = 1; pin <= SocketPinsOf(model); ++pin) v.adapterPins |= Bit(pin);
  return v;
}

}  // namespace kiv
