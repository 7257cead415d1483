// The EPROM signature probe of the selection dialog (TTypeDlg::MFRClick) and
// the main window's "detect maker" command (TMainForm::IDClick).  Qt-free.
#pragma once

namespace kiv {

// For the two memory categories: the maker and device codes read with 12 V on
// A9 (socket pin 30) of a part bottom-aligned in the socket, into
// Selection.MakerCode/DeviceCode and Selection.ProbeText ("%02x,%02x").
// Returns true when the probe ran.
bool MFRClick();
// The probe with its message.
void IDClick();

}  // namespace kiv
