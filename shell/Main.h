// The main window: an MDI frame with the menus, the speed-button bar, the
// status panel and the buffer windows as MDI children.
//
// Every command is a QAction named after its handler ("ProgClick",
// "BeforClick", ...), shared by the menu item and the speed button; reach one
// with Command("ProgClick").  The commands whose work lives in another unit
// (file formats, selection dialog, dispatcher, settings, connection form, self
// test) are created disabled: that unit connects its handler to the action's
// triggered() signal and enables it when it installs itself.
//
// Buffer windows are MDI children found by their objectName ("FileWin",
// "PldFileW", "SvfFileW"); each window's destructor clears its global.
//
// While an operation runs, BusyTable() says of every command whether it runs
// (it only shows: views, scrolling, windows, help, the log) or is refused:
// a refused command's action is disabled, and reached any other way it says
// BusyText() and does nothing.  Everything that talks to the programmer runs
// through the operation runner (shell/Operation.h).
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "shell/Globals.h"

class QAction;
class QComboBox;
class QDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QPrinter;
class QProgressBar;
class QStatusBar;
class QToolButton;
class QFileDialog;

namespace kiv {

class TFileWin;
class TFindDialog;
class BusyFollower;

enum class WhileBusy { Allowed, Refused };
struct BusyRule {
  const char *command;  // the handler's name; "PowerIndicationClick" for the power indication
  WhileBusy rule;
};
// Every command of the main window, the speed buttons' and the power
// indication's included.
std::span<const BusyRule> BusyTable();
// The rule of a command; one not in the table is refused.
WhileBusy BusyRuleOf(const std::string &command);

class TMainForm : public QMainWindow, public ShellServices {
  Q_OBJECT
 public:
  TMainForm();
  ~TMainForm() override;

  // Buffer file state (file commands).
  std::string FileName;
  // The last file that loaded or saved whole: the one the settings remember
  // (FileName also names a file that failed to load).
  std::string RememberedFile;
  int FileStart = 0;
  int FileEnd = 0;
  int LoadedEnd = 0;
  std::string FileFormatTag;
  // Find state.
  int FindPos = 0;
  int FindStart = 0;
  int FindLength = 0;

  // Controls.
  QMdiArea *MdiArea;
  QWidget *SpeedBar;
  QToolButton *SpeedButton1, *SpeedButton2, *SpeedButton4, *SpeedButton5, *SpeedButton6,
      *SpeedButton7, *SpeedButton8, *SpeedButton10, *SpeedButtonHelp;
  QWidget *Panel1, *Panel2, *Panel3;
  QComboBox *ComboBox1;   // hidden mirror of the maker list
  QListWidget *ListBox1;  // hidden mirror of the device list
  QLabel *Label1, *Label2, *Label3, *Label4, *Label6;
  QLineEdit *Edit1;  // good-chip counter
  // The count Edit1 last showed as a number: 64 bits, so that a count typed
  // near 2^31 goes on counting (an int turned negative after 2147483647 and
  // the next chip stopped the run as a count that is no number).
  long long GoodChips = 0;
  QGroupBox *PowerIndication;
  QProgressBar *PowerProgressBar1;
  QStatusBar *StatusLine;
  QLabel *StatusPanels[4];
  QFileDialog *OpenDialog, *SaveDialog1;
  TFindDialog *FindDialog1, *ReplaceDialog1;
  // The help window shown when the desktop has no viewer (created on demand).
  QDialog *HelpWindow = nullptr;

  // The command bound to a handler name; nullptr when there is none.
  QAction *Command(const char *handler) const;
  // Binds the command of a handler name to f and enables it: the units that
  // own a command's work install it so.  f runs only as BusyTable() allows.
  void Bind(const char *handler, std::function<void()> f);

  // Buffer windows.
  QMdiSubWindow *AddBufferWindow(QWidget *w);         // as an MDI child, shown
  QWidget *BufferWindow(const char *objectName) const;  // nullptr when absent
  void FreeBufferWindow(const char *objectName);
  // The active buffer window's text control RichEdit1 (nullptr when none).
  QWidget *ActiveRichEdit() const;

  // Handlers that work here.
  void B1Click();
  void ClearBuffer();
  void FileNew() override;
  void FilePrint();
  void FilePrintSetup();
  void FileExit();
  void MainFillClick();
  void N11Click();
  void S1Click();
  void R1Click();
  void S2Click();
  void OnFind();
  void OnRePlaceFind();
  void OnRePlace();
  void WindowTile();
  void WindowCascade();
  void WindowArrange();
  void FileWin1Click();
  // The logic analyser (this edition only): opened through the form registry.
  void L1Click();
  void HelpSearch();
  void HelpAbout();
  void N5Click();
  void SpeedButton8Click();
  void SpeedButton10Click();
  // Prints the active buffer window's text on printer; false when none is active.
  bool PrintActiveWindow(QPrinter &printer);

  // The USB power indication (models drawing power from USB): up to four USB
  // load tests, an operation of the runner; too weak ends the program.  The
  // link installs the two hooks (the programmer's model, and one load test
  // returning UsbPowerLevel).
  void PowerIndicationClick();
  std::function<int()> ProgrammerModel;
  std::function<int()> UsbLoadTest;

  // ShellServices (callable from an operation thread).
  bool HexWindowExists() const override;
  void SetEndAddress(uint32_t end) override;
  uint32_t EndAddress() const override;
  void UpdateView() override;
  void CountGoodChip() override;
  void SetViewStart(uint32_t start) override;
  uint32_t Checksum() const override;
  std::string BufferFileName() const override;
  int LastLoadedByte() const override { return LoadedEnd; }
  void SetBufferFileName(const std::string &name) override;
  bool LoadBinFile(int laneMask, int laneValue) override;
  // The binary reader (the file commands install it).
  std::function<bool(int, int)> LoadBinFileHook;
  uint32_t ViewStart() const override;
  // Runs CountGoodChip's work (the settings form installs the counting, the
  // beep and the serial stamp); without it the counter just counts good chips
  // (ErrorFlag 0).
  std::function<void()> CountGoodChipHook;
  void AddGoodChip();  // Edit1 + 1
  // The counter box left after typing: a text that is no count (a
  // non-negative decimal number) is refused with a message and the count
  // before it comes back.
  void Edit1Exit();

 signals:
  // Emitted when the main window closes (the settings file is written then).
  void Closing();

 public:
  // While an operation runs (shell/Operation.h): the commands that BusyTable()
  // refuses are disabled, and so are the selection, settings and fill dialogs.
  void ApplyBusy(bool busy);
  bool RefuseWhileBusy() const;

 protected:
  void closeEvent(QCloseEvent *e) override;
  bool eventFilter(QObject *o, QEvent *e) override;

 private:
  void BuildMenus();
  void BuildPanels();
  QAction *AddCommand(const char *handler, const QString &text, bool enabled);
  void Bind(QAction *a, std::function<void()> f);
  void ShowPowerLevel(int level);
  void RunOnGui(const std::function<void()> &f) const;
  void Find(const QString &what, bool replaceDialog);
  // Opens the Windows help file of the program folder when it is there, else
  // our HTML guide of the same subject (the English edition at its "#en" part).
  void ShowHelpFile(const char *windowsName, const char *htmlName);
  // The program's own help window (a text browser) on an HTML guide.
  void ShowHelpWindow(const std::string &htmlPath);
  QPrinter &Printer();
  QPrinter *printer_ = nullptr;
  BusyFollower *busyFollower_ = nullptr;
  bool busyShown_ = false;
  std::vector<QAction *> busyDisabled_;
  std::vector<QPointer<QWidget>> busyDialogs_;
};

extern TMainForm *MainForm;

// Opens a help document (a file URL) with the desktop's viewer; tests replace it.
extern std::function<bool(const std::string &url)> OpenHelpDocument;

}  // namespace kiv
