// A connected simulated programmer, a recording shell and a scripted link UI
// for tests of device forms.
#pragma once

#include <gtest/gtest.h>

#include "link/Ep3.h"
#include "shell/Globals.h"
#include "tests/link/LinkFixture.h"

// Counts what device forms ask of the main window and the hex window.
class RecordingShell : public kiv::ShellServices {
 public:
  RecordingShell() { kiv::SetShellServices(this); }
  ~RecordingShell() override { kiv::SetShellServices(nullptr); }
  void FileNew() override {
    ++fileNews;
    hexWindow = true;
  }
  bool HexWindowExists() const override { return hexWindow; }
  void SetEndAddress(uint32_t end) override { endAddress = end; }
  uint32_t EndAddress() const override { return endAddress; }
  void UpdateView() override { ++updates; }
  void CountGoodChip() override {
    if (kiv::ErrorFlag == 0) ++goodChips;
  }
  std::string BufferFileName() const override { return fileName; }

  bool hexWindow = true;
  std::string fileName = "noname.bin";  // names the forms' side files
  uint32_t endAddress = 0xFFFF;
  int fileNews = 0;
  int updates = 0;
  int goodChips = 0;
};

// LinkTest with the recording shell; ep3.Model is left for Connect to read.
class FormTest : public LinkUiTest {
 protected:
  FormTest() : LinkUiTest(false) {}

  RecordingShell shell;
};
