// The logic analyser and synthesiser TDisLogic1 ("逻辑解析软件V2.0"): records
// the truth table of a combinational chip through the "dislogic1" design (the
// outputs on P32..P39 for every vector of up to 24 inputs, one byte a vector
// into DataBuffer) and prints an exact, irredundant sum of products for one
// output (LogicSynth.h: not always the fewest terms), in positive or
// negative logic.  Opened by the main window's "Logic" command.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "devices/common/DeviceForm.h"
#include "tools/LogicSynth.h"

namespace kiv {

// The analyser's settings and results; they keep their values while the
// program runs, so one recording serves several outputs and both polarities.
extern int AnalyzerInputCount;       // 20 or 24
// The inputs of the table the last recording left in the buffer (0: none
// recorded): the synthesis takes no other count.
extern int AnalyzerRecordedInputs;
extern uint32_t AnalyzerLastVector;  // 0xFFFFF or 0xFFFFFF
extern uint8_t AnalyzerPolarity;     // 0 positive logic, 0xFF negative
extern const uint8_t OutputPinMasks[8];  // P32 .. P39 in a recorded byte
extern std::vector<logic::ProductTerm> ProductTerms;
extern int ProductTermCount;

class TDisLogic1 : public DeviceForm {
 public:
  TDisLogic1();
  // The main window's "Logic" command shows the form and calls this.
  void SetupDevice() override { SetupAnalyzer(); }
  void SetupAnalyzer();
  // The first input vector of the recording (RegAddress0..2).
  void SetStartAddress(uint32_t address);

  // Handlers.
  void Button1Click();  // scan and record
  void SimpleClick();   // derive the terms
  void AbelClick();     // print the equation
  void Button3Click();  // list the terms
  void BitBtn2Click();  // clear the window
  void OnPinClick();    // 20 or 24 inputs
  void PosLogicClick();
  void NegLogicClick();
  void Button4Click();  // save the window as text

  // SaveDialog1 ("*.txt"): the file name chosen, "" when cancelled.  The
  // program installs the dialog; tests script it.
  static std::function<std::string()> AskSaveName;

  // Vectors recorded per USB transfer (several 8 KB CmdReadBlocks).
  static constexpr uint32_t kBlockBytes = 8192;
  static constexpr int kBlocksPerTransfer = 8;

 private:
  static constexpr int kVccPin = 40;  // the board's VCC lead
  void LetVccGo();
  // Runs the synthesis of one polarity off the GUI thread (one operation).
  void Synthesise(uint8_t polarity);
};

extern TDisLogic1 *DisLogic1;

}  // namespace kiv
