// The program's start-up, in its fixed order:
//   1. the application object;
//   2. the splash form, painted once;
//   3. the main window, the connection form (it connects to the programmer)
//      and the self-test form;
//   4. the splash hidden and freed;
//   5. the remaining start-up forms: Runing (power and self test), GetHex,
//      InputHexDlg, FileFormat, TypeDlg (restores the last state and shows the
//      selection dialog), Setting1, Place1, AutoPro1, SelKIVX, ShowBadPin;
//   6. the message loop.
// Each unit creates its forms at its place in CreateStartupForms (Startup.cpp).
#pragma once

namespace kiv {

// Steps 2 to 5 (the application object exists).
void RunStartup();
// Step 3 after the main window, and step 5.
void CreateConnectionForms();
void CreateStartupForms();
// Quitting: waits for the running operation, then destroys the device forms
// and every window while the application object still exists.
void DestroyForms();

}  // namespace kiv
