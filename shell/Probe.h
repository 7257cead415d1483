// The EPROM signature probe of the selection dialog (TTypeDlg::MFRClick) and
// the main window's "detect maker" command (TMainForm::IDClick).  Qt-free.
#pragma once

namespace kiv {

// Where the probed part takes its supply.  A 32-pin part bottom-aligned in
// the socket has VCC on socket pin 36; a 28-pin part has it on pin 34 (and a
// 24-pin part on 32), and the 2764 and 27128 answer only with their separate
// PGM pin high.
struct ProbeSeat {
  int vccPin = 36;
  int pgmPin = 0;  // a program pin held high, 0 for none
};

// For the two memory categories: the maker and device codes read with 12 V on
// A9 (socket pin 30) of a part bottom-aligned in the socket, into
// Selection.MakerCode/DeviceCode and Selection.ProbeText ("%02x,%02x").
// Returns true when the probe ran.
bool MFRClick(const ProbeSeat &seat = {});
// The probe with its message.
void IDClick();

}  // namespace kiv
