// Hand-made device lines with values no row of the form can take: every
// numeric parameter of each form class's smallest line, changed to a value
// past what its parts or a transfer can hold, is refused before the set-up
// drives the chip, or the set-up and a read run with no hazard the line
// itself did not give and the program keeps running.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <regex>
#include <set>
#include <sstream>

#include "platform/MessageService.h"
#include "tests/app/SeatedProgram.h"

namespace kiv {
namespace {

using test::Row;
using test::SeatedProgram;

// The values a parameter is changed to: the waits up to the largest a line
// can hold (past what any transfer holds, the int's own limit and past it).
std::vector<std::string> Mutations(const std::string &key, long value) {
  if (key == "vcc") return {"-100", "3000", "6500", "9000", "26000"};
  if (key == "dly" || key == "eet") return {"9000", "26000", "70000", "2147483647", "99999999999"};
  return {"-100", std::to_string(value * 2), std::to_string(value + 1)};
}

std::set<std::string> HazardSet(sim::SimProgrammer &sim) {
  const std::vector<std::string> texts = sim.HazardTexts();
  return {texts.begin(), texts.end()};
}

// The set-up and a read of a line (or the auto: `write`), with the hazards
// they gave, and whether the program ended.
struct Outcome {
  bool exited = false;
  std::set<std::string> hazards;
};

Outcome SetUpAndRead(SeatedProgram &p, const Row &r, bool write = false) {
  Outcome run;
  p.Sim()->ClearLogs();
  try {
    DeviceForm *form = p.Select(r);
    if (form && p.Sim()->Chip()) {
      const std::string button = write ? form->GetAutoSequence().button : test::ReadButtonOf(*form);
      if (!button.empty() && form->HasControl(button)) SeatedProgram::Run(*form, button);
    }
  } catch (const ProcessExit &) {
    run.exited = true;
  }
  run.hazards = HazardSet(*p.Sim());
  return run;
}

TEST(LineBounds, ValuesNoRowCanTakeAreRefusedOrHarmless) {
  SeatedProgram p(4590);
  ASSERT_NE(p.Sim(), nullptr);
  std::set<std::string> only;
  if (const char *env = std::getenv("KIVDEX_SWEEP_CLASSES")) {
    std::stringstream s(env);
    for (std::string c; std::getline(s, c, ',');) only.insert(c);
  }
  std::map<std::string, std::vector<DeviceLine>> classes;
  for (auto &[formClass, lines] : test::LinesByFormClass(4590)) {
    if (!only.empty() && !only.count(formClass)) continue;
    for (const DeviceLine &l : lines)
      if (!SelectionSkipsLine(l.params, 4590)) classes[formClass].push_back(l);
  }
  const std::regex param(R"(\b([a-z][a-z0-9]{1,3})=(-?\d+))");
  std::vector<std::string> faults;
  std::set<std::string> takers;
  int tried = 0, refused = 0;
  for (const Row &base : test::SmallestLines(classes, 0, 1)) {
    if (test::kLogicTools.count(base.formClass)) continue;
    const Outcome good = SetUpAndRead(p, base);
    // Each numeric parameter as the line gives it, and "vcc=" (which every
    // form with a supply of the line's choosing reads) where it gives none.
    struct Given {
      std::string key;
      long value;
      size_t at, length;  // of the value; length 0: appended
    };
    std::vector<Given> given;
    for (auto m = std::sregex_iterator(base.line.params.begin(), base.line.params.end(), param);
         m != std::sregex_iterator(); ++m)
      given.push_back({(*m)[1], std::stol((*m)[2]), size_t(m->position(2)), size_t(m->length(2))});
    if (base.line.params.find("vcc=") == std::string::npos) given.push_back({"vcc", 0, 0, 0});
    for (const Given &g : given) {
      for (const std::string &value : Mutations(g.key, g.value)) {
        Row r = base;
        if (g.length)
          r.line.params.replace(g.at, g.length, value);
        else
          r.line.params += " vcc=" + value;
        ++tried;
        if (!CheckDeviceLine(r.line.params).empty()) {
          ++refused;
          continue;
        }
        // A wait no form takes (no transfer holds its wait commands, a
        // form's own bound is far below): the line check refuses it before
        // the set-up powers anything.
        if ((g.key == "dly" || g.key == "eet") && value.size() >= 5 && std::stoll(value) >= 70000) {
          faults.push_back(base.formClass + " \"" + r.line.params + "\": taken by the line check");
          takers.insert(base.formClass);
          continue;
        }
        // A wait is sent only by the writes: the auto's.
        const Outcome run = SetUpAndRead(p, r, g.key == "dly" || g.key == "eet");
        std::string what;
        if (run.exited) what = "the program ended";
        for (const std::string &h : run.hazards)
          if (!good.hazards.count(h)) what += (what.empty() ? "" : "; ") + h;
        if (!what.empty()) {
          faults.push_back(base.formClass + " \"" + r.line.params + "\": " + what);
          takers.insert(base.formClass);
        }
        if (run.exited) break;
      }
    }
  }
  std::cout << tried << " changed lines, " << refused << " refused by the line check, " << takers.size()
            << " classes take a harmful one" << std::endl;
  for (const std::string &f : faults) ADD_FAILURE() << f;
}

}  // namespace
}  // namespace kiv
