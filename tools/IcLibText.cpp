#include "tools/IcLibText.h"

#include <sstream>

#include "tools/IcTestLibrary.h"

namespace kiv::ictest {

int SocketPinOf(int dipPin, int pinCount) {
  const int half = pinCount / 2;
  return dipPin <= half ? 20 - half + dipPin : 21 + dipPin - half - 1;
}

namespace {

struct Gate {
  std::vector<int> in, out;
};

struct Step {
  uint8_t flags = 0;
  uint32_t drive = 0, expect = 0;  // bit j: socket pin 9 + j
  uint16_t repeat = 0;
};

uint32_t SocketBit(int socketPin) {
  return socketPin >= 9 && socketPin <= 32 ? 1u << (socketPin - 9) : 0;
}

}  // namespace

TextResult RecordFromText(const std::string &text) {
  TextResult r;
  int type = -1, pins = 0, vcc = 0, gnd = 0;
  std::vector<Gate> gates;
  std::vector<Step> steps;
  bool inTable = false;
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  auto fail = [&](const std::string &why) {
    r.ok = false;
    r.line = lineNo;
    r.error = why;
    return r;
  };
  // The pins no gate uses, driven and read high; VCC high; ground low.
  auto baseLevels = [&]() {
    uint32_t all = 0;
    for (int p = 1; p <= pins; ++p)
      if (p != gnd) all |= SocketBit(SocketPinOf(p, pins));
    for (int s = 9; s <= 32; ++s)
      if (s < SocketPinOf(1, pins) || s > SocketPinOf(pins, pins)) all |= SocketBit(s);
    return all;
  };
  while (std::getline(in, line)) {
    ++lineNo;
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string key;
    if (!(words >> key)) continue;
    if (!inTable) {
      if (key == "type" || key == "pins" || key == "vcc" || key == "gnd") {
        int &field = key == "type" ? type : key == "pins" ? pins : key == "vcc" ? vcc : gnd;
        if (!(words >> field)) return fail("bad number");
      } else if (key == "gate") {
        Gate g;
        std::string w;
        bool outputs = false;
        while (words >> w) {
          if (w == ":") { outputs = true; continue; }
          (outputs ? g.out : g.in).push_back(std::stoi(w));
        }
        if (g.in.empty() || g.out.empty()) return fail("gate needs inputs : outputs");
        if (!gates.empty() && (g.in.size() != gates[0].in.size() || g.out.size() != gates[0].out.size()))
          return fail("gates differ in size");
        gates.push_back(g);
      } else if (key == "table") {
        if (type < 0 || type > 9999 || pins < 8 || pins > 24 || pins % 2 || gnd != pins / 2 ||
            vcc != pins || gates.empty())
          return fail("type, pins, vcc, gnd and gates first (ground at pin pins/2, VCC at pin pins)");
        inTable = true;
      } else {
        return fail("unknown key " + key);
      }
      continue;
    }
    if (key == "repeat") {
      int n = -1;
      words >> n;
      if (n < 0 || n > 65535 || steps.size() < 2) return fail("repeat needs a count and two rows before");
      Step s;
      s.flags = kRepeat;
      s.repeat = static_cast<uint16_t>(n);
      steps.push_back(s);
      continue;
    }
    // A row: input levels : output levels.
    std::vector<char> ins, outs;
    bool outputs = false;
    for (std::istringstream cells(line); cells >> key;) {
      if (key == ":") { outputs = true; continue; }
      for (char c : key) {
        if (c != 'H' && c != 'L' && c != 'X') return fail(std::string("level H, L or X, not ") + c);
        (outputs ? outs : ins).push_back(c);
      }
    }
    if (ins.size() != gates[0].in.size() || outs.size() != gates[0].out.size())
      return fail("row does not fit the gates");
    // Every input X takes both levels.
    std::vector<size_t> free;
    for (size_t i = 0; i < ins.size(); ++i)
      if (ins[i] == 'X') free.push_back(i);
    for (uint32_t combo = 0; combo < (1u << free.size()); ++combo) {
      std::vector<char> lv = ins;
      for (size_t k = 0; k < free.size(); ++k) lv[free[k]] = (combo >> k) & 1 ? 'H' : 'L';
      Step s;
      s.drive = s.expect = baseLevels();
      bool compare = true;
      for (const Gate &g : gates) {
        for (size_t i = 0; i < g.in.size(); ++i) {
          const uint32_t b = SocketBit(SocketPinOf(g.in[i], pins));
          if (lv[i] == 'L') { s.drive &= ~b; s.expect &= ~b; }
        }
        for (size_t o = 0; o < g.out.size(); ++o) {
          const uint32_t b = SocketBit(SocketPinOf(g.out[o], pins));
          if (outs[o] == 'X') compare = false;
          if (outs[o] == 'L') s.expect &= ~b;
        }
      }
      if (!compare) s.flags = kDriveOnly;
      steps.push_back(s);
    }
  }
  if (!inTable || steps.empty()) return fail("no table rows");
  if (steps.size() + 1 > 255) return fail("more than 254 steps");

  Step first;
  first.flags = kDriveOnly;
  first.drive = first.expect = baseLevels();
  steps.insert(steps.begin(), first);

  const std::string number = std::to_string(type);
  r.record.assign(kHeaderBytes, ' ');
  for (size_t i = 0; i < number.size(); ++i) r.record[i] = static_cast<uint8_t>(number[i]);
  r.record[5] = static_cast<uint8_t>(steps.size());
  r.record[6] = 0;
  const int vccSocket = SocketPinOf(vcc, pins);
  uint8_t code1 = 0, code2 = 0;
  switch (vccSocket) {
    case 27: code1 = 0x20; code2 = 0x40; break;
    case 28: code1 = 0x20; code2 = 0x80; break;
    case 30: code1 = 0x22; code2 = 0x00; break;
    case 32: code1 = 0x00; code2 = 0x24; break;
    default: return fail("no VCC code for socket pin " + std::to_string(vccSocket));
  }
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step &s = steps[i];
    uint8_t b[kStepBytes] = {s.flags};
    if (i == 0) { b[1] = code1; b[2] = code2; }
    if (s.flags & kRepeat) {
      b[4] = uint8_t(s.repeat >> 8);
      b[5] = uint8_t(s.repeat);
    } else {
      b[3] = uint8_t(s.drive >> 16); b[4] = uint8_t(s.drive >> 8); b[5] = uint8_t(s.drive);
      b[6] = uint8_t(s.expect >> 16); b[7] = uint8_t(s.expect >> 8); b[8] = uint8_t(s.expect);
    }
    r.record.insert(r.record.end(), b, b + kStepBytes);
  }
  r.ok = true;
  return r;
}

std::vector<uint8_t> LibraryFile(const std::vector<std::vector<uint8_t>> &records) {
  std::vector<uint8_t> file;
  for (const auto &rec : records) file.insert(file.end(), rec.begin(), rec.end());
  file.push_back('E');
  return file;
}

}  // namespace kiv::ictest
