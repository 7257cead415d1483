#include "shell/FileCommands.h"
#include "shell/QtText.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/AppDir.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/FFormat.h"
#include "shell/FileFormats.h"
#include "shell/FileW.h"
#include "shell/Globals.h"
#include "shell/HexFile.h"
#include "shell/Jedec.h"
#include "shell/Main.h"
#include "shell/SvfText.h"

namespace kiv {
namespace {

constexpr uint64_t kMaxTextFile = uint64_t{64} << 20;  // JEDEC texts
// SVF texts: the SVF window takes some seconds to hold 64 MB of text.
constexpr uint64_t kMaxSvfFile = uint64_t{16} << 20;


const std::string &FileName() { return MainForm->FileName; }

FuseMapWindowHooks &FuseMapWindow() {
  static FuseMapWindowHooks hooks;
  return hooks;
}
SvfWindowHooks &SvfWindow() {
  static SvfWindowHooks hooks;
  return hooks;
}
bool FuseMapOpen() { return FuseMapWindow().open && FuseMapWindow().open(); }

bool Fail(const FileStatus &st, const char *format) {
  ShowMessageBox(FileErrorMessage(st, format, FileName()));
  return false;
}

// A file that loaded or saved whole is the one the next start reloads.
// (Remembering the last name chosen in either dialog made the next start
// load a file that had never been in the buffer: one that failed to load, or
// a save target whose format dialog was cancelled.)
bool Remember() {
  MainForm->RememberedFile = FileName();
  return true;
}

PreFill CurrentPreFill() { return FileFormat ? FileFormat->Fill() : PreFill::Keep; }

// The load's pre-fill: like New, it leaves nothing read, loaded or typed.
void PreFillBuffer() {
  const PreFill fill = CurrentPreFill();
  ApplyPreFill(fill, DataBuffer, DataBufferSize());
  if (fill != PreFill::Keep) ClearBufferFilled();
}

// A load stored bytes up to `last`: the end address it leaves in w.  A HEX
// load sets it to its last byte (replacing an earlier HEX file's end), a
// binary load moves it up to its last byte when that lies past it, and
// neither leaves it below the bytes a binary load placed in the buffer since
// it was last cleared.  (Left below them, a data EEPROM image loaded as a
// binary behind the code, before or after the code's HEX file, lay past the
// end address; the forms that stop there neither wrote nor compared it, and
// the run said "OK" with the chip's EEPROM untouched.)
void SetEndAfterLoad(TFileWin *w, int last, bool hex) {
  if (CurrentPreFill() != PreFill::Keep) w->BinaryHigh = -1;
  if (hex) {
    w->EndAddress = std::max(last, w->BinaryHigh);
    return;
  }
  w->BinaryHigh = std::max(w->BinaryHigh, last);
  w->EndAddress = std::max(w->EndAddress, last);
}

// The hex window after a binary, ".CDS" or HEX load: the fuse-map and SVF
// windows go, the hex window is created when missing and named after the file.
TFileWin *ShowHexWindow() {
  MainForm->FreeBufferWindow("PldFileW");
  MainForm->FreeBufferWindow("SvfFileW");
  if (!FileWin) MainForm->AddBufferWindow(new TFileWin);
  FileWin->setWindowTitle(Q(FileName()));
  FileWin->ViewStart = 0;
  return FileWin;
}

// Binary load shared by ".BIN" and ".CDS": reads the file whole (once, so
// that what is checked is what is stored), refuses it when its kept bytes do
// not fit from FileStart on, then pre-fills and stores.  (Cutting the file at
// the buffer end without a word loaded part of an image as if it were all.)
// A ".CDS" image needs a byte after its two-byte header: dropping the header
// of an empty one moved the whole buffer down by two.
bool StoreBinary(int laneMask, int laneValue, const char *format, bool cds) {
  const uint64_t start = static_cast<uint32_t>(MainForm->FileStart);
  const uint64_t room = start < DataBufferSize() ? DataBufferSize() - start : 0;
  // The lanes keep at least one byte in four: a larger file cannot fit.
  std::vector<uint8_t> bytes;
  const FileStatus st = ReadWholeFile(FileName(), bytes, room * 4 + 3);
  if (!st.Ok()) return Fail(st, format);
  if (cds && bytes.size() < 3) return Fail({FileError::Truncated, 0}, format);
  const uint64_t kept = LaneKeptCount(bytes.size(), laneMask, laneValue);
  if (start + kept > DataBufferSize()) return Fail({FileError::TooBig, 0}, format);
  PreFillBuffer();
  CopyLanes(bytes, laneMask, laneValue, DataBuffer + start);
  MainForm->LoadedEnd = static_cast<int>(start + kept) - 1;
  if (cds) DropCdsHeader(DataBuffer, DataBufferSize(), static_cast<uint32_t>(MainForm->LoadedEnd));
  NoteBufferFilled(static_cast<uint32_t>(start), static_cast<uint32_t>(start + kept - (cds ? 2 : 0)));
  TFileWin *w = ShowHexWindow();
  if (kept > 0) SetEndAfterLoad(w, MainForm->LoadedEnd - (cds ? 2 : 0), false);
  w->UpdateView();
  return Remember();
}

// The HEX text of DataBuffer[0..last] and the form's areas: with the selected
// device's layout declared, its EEPROM goes where its toolchains put it and
// its configuration space stays out.
std::string HexSaveText(uint32_t last, const std::vector<std::pair<uint32_t, uint32_t>> &areas) {
  // A fuse map saved as HEX has no EEPROM.
  const EepromHexMap eeprom = FileWin ? FormEepromMap() : EepromHexMap{};
  if (!eeprom.Maps()) return WriteHexRecordsWithAreas(DataBuffer, last, areas);
  std::vector<std::pair<uint32_t, uint32_t>> ranges{{0, last + 1}};
  ranges.insert(ranges.end(), areas.begin(), areas.end());
  std::vector<uint8_t> scratch;
  return WriteHexSegments(EepromSaveSegments(eeprom, ranges, DataBuffer, scratch));
}

}  // namespace

// The dialogs open in the last file's folder, else the home folder: the
// program folder of an installed program is not the user's to write, and a
// save into it failed.
std::string DialogFolder(const std::string &lastFile) {
  const QFileInfo last(Q(lastFile));
  if (!lastFile.empty() && last.isAbsolute() && last.dir().exists())
    return last.dir().absolutePath().toStdString();
  return QDir::homePath().toStdString();
}

std::function<std::string(bool)> AskFileName = [](bool save) -> std::string {
  QFileDialog *d = save ? MainForm->SaveDialog1 : MainForm->OpenDialog;
  d->setDirectory(Q(DialogFolder(FileName())));
  if (d->exec() != QDialog::Accepted || d->selectedFiles().isEmpty()) return {};
  return d->selectedFiles().first().toStdString();
};

std::function<bool()> RunFileFormatDialog = [] { return FileFormat->exec() == QDialog::Accepted; };

bool LoadBinFile(int laneMask, int laneValue) {
  return StoreBinary(laneMask, laneValue, ".BIN", false);
}

bool LoadCdsFile() { return StoreBinary(0, 0, ".CDS", true); }

bool LoadHexFile() {
  uint32_t highest = 0;
  std::vector<std::pair<uint32_t, uint32_t>> stored;
  const FileStatus st = LoadHexInto(FileName(), static_cast<uint32_t>(MainForm->FileStart), DataBuffer,
                                    DataBufferSize(), PreFillBuffer, highest, FormEepromMap(), &stored);
  if (!st.Ok()) return Fail(st, ".HEX");
  for (auto [b, e] : stored) NoteBufferFilled(b, e);
  MainForm->LoadedEnd = static_cast<int>(highest);
  TFileWin *w = ShowHexWindow();
  SetEndAfterLoad(w, static_cast<int>(highest), true);
  w->UpdateView();
  return Remember();
}

// A file whose checksums differ from its fuses or its bytes is damaged, or
// was edited by hand: the user sees the figures and chooses.  (Not compared
// at first: a damaged map loaded and was programmed without a word.)
bool ChecksumsAccepted(const JedecImage &image) {
  std::string text;
  char line[128];
  const uint32_t selected =
      FuseMapWindow().selectedFuses ? static_cast<uint32_t>(std::max(FuseMapWindow().selectedFuses(), 0)) : 0;
  if (JedecFuseChecksumDiffers(image, selected)) {
    std::snprintf(line, sizeof line, T("熔丝检查和不符: 文件中为 %04X, 计算得 %04X\n",
                                       "Fuse checksum: %04X in the file, %04X computed\n"),
                  image.fuseChecksum, JedecFuseChecksum(image, selected));
    text += line;
  }
  if (JedecTransmissionChecksumDiffers(image)) {
    std::snprintf(line, sizeof line, T("传输检查和不符: 文件中为 %04X, 计算得 %04X\n",
                                       "Transmission checksum: %04X in the file, %04X computed\n"),
                  image.transmissionChecksum, image.transmissionSum);
    text += line;
  }
  if (text.empty()) return true;
  text += T("仍要装入此文件吗?", "Load the file all the same?");
  return AskQuestion(text + "\n" + FileName(), Buttons::YesNo) == Answer::Yes;
}

bool LoadJedFile(bool askOnChecksums) {
  std::vector<uint8_t> bytes;
  FileStatus st = ReadWholeFile(FileName(), bytes, kMaxTextFile);
  if (!st.Ok()) return Fail(st, ".JED");
  JedecImage image;
  st = ReadJedec(bytes, DataBufferSize(), image);
  if (!st.Ok()) return Fail(st, ".JED");
  if (askOnChecksums && !ChecksumsAccepted(image)) return false;
  if (!FuseMapWindow().show) return Fail({FileError::BadFormat, 0}, ".JED");
  MainForm->FreeBufferWindow("FileWin");
  FuseMapWindow().show(FileName(), image);
  return Remember();
}

bool LoadSvfFile() {
  std::vector<uint8_t> bytes;
  FileStatus st = ReadWholeFile(FileName(), bytes, kMaxSvfFile);
  if (!st.Ok()) return Fail(st, ".SVF");
  std::string text;
  st = ReadSvfText(bytes, text);
  if (!st.Ok()) return Fail(st, ".SVF");
  bytes = {};
  if (!SvfWindow().show) return Fail({FileError::BadFormat, 0}, ".SVF");
  MainForm->FreeBufferWindow("FileWin");
  MainForm->FreeBufferWindow("PldFileW");
  SvfWindow().show(FileName(), text);
  return Remember();
}

bool LoadByTag(const std::string &tag) {
  if (tag == ".HEX") return LoadHexFile();
  if (tag == ".JED") return LoadJedFile();
  if (tag == ".SVF") return LoadSvfFile();
  if (tag == ".BIN") return LoadBinFile(FileFormat ? FileFormat->LaneMask : 0,
                                        FileFormat ? FileFormat->LaneValue : 0);
  if (tag == ".CDS") return LoadCdsFile();
  return false;
}

bool ReloadBufferFile(const std::string &path) {
  if (FileSizeOf(path) < 0) return false;
  const size_t slash = path.find_last_of('/'), dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  std::string ext = path.substr(dot);
  for (char &c : ext)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
  if (ext != ".JED" && ext != ".HEX" && ext != ".BIN") return false;
  MainForm->FileName = path;
  MainForm->FileStart = 0;
  // The file loaded whole last time, its checksums accepted: the start asks
  // nothing before the main window is up.
  if (ext == ".JED") return LoadJedFile(false);
  return ext == ".BIN" ? LoadBinFile(0, 0) : LoadByTag(ext);
}

// A save that cannot write its file says so (left silent, the user took the
// data for saved); the old file stays whole.
bool SaveHexFile() {
  // Without a hex window the buffer holds a fuse map: its fuses in use are
  // saved (there is no hex window whose end address could bound it).
  int64_t last = -1;
  if (FileWin)
    last = FileWin->EndAddress;
  else if (FuseMapOpen())
    last = static_cast<int64_t>(FuseMapWindow().fuseCount()) - 1;
  if (last < 0) last = 0;
  if (last >= DataBufferSize()) last = DataBufferSize() - 1;
  // The areas the device form keeps beyond EndAddress (data EEPROM) go too
  // (a HEX saved after reading a chip left its EEPROM out), each when a
  // read, a load, a typed byte or a fill put bytes there since New: saved
  // whatever they held, a code-only read or load carried an EEPROM of the
  // buffer's zeros, which a later auto wrote over the chip's.
  std::vector<std::pair<uint32_t, uint32_t>> areas;
  if (FileWin) {
    for (auto [b, e] : FormBufferAreas()) {
      e = std::min<uint32_t>(e, DataBufferSize());
      if (b < e && BufferFilledIn(b, e)) areas.emplace_back(b, e);
    }
  }
  const FileStatus st = WriteWholeFile(FileName(), HexSaveText(static_cast<uint32_t>(last), areas));
  return st.Ok() ? Remember() : Fail(st, ".HEX");
}

bool SaveBinFile(uint32_t start, uint32_t end) {
  const uint32_t size = DataBufferSize();
  if (end >= size) end = size - 1;
  std::span<const uint8_t> data;
  if (start <= end) data = std::span<const uint8_t>(DataBuffer + start, end - start + 1);
  const FileStatus st = WriteWholeFile(FileName(), data);
  return st.Ok() ? Remember() : Fail(st, ".BIN");
}

bool SaveByTag(const std::string &tag) {
  if (tag == ".HEX") return SaveHexFile();
  if (tag == ".BIN")
    return SaveBinFile(FileFormat ? FileFormat->StartAddress : 0,
                       FileFormat ? FileFormat->EndAddress : 0);
  if (tag == ".JED" && FuseMapOpen()) {
    const FileStatus st = FuseMapWindow().saveJedec(FileName());
    return st.Ok() ? Remember() : Fail(st, ".JED");
  }
  // ".CDS" cannot be written; neither can a fuse map without its window, nor
  // SVF: each says so (passing over them silently looked like a saved file).
  ShowMessageBox(T("不能用这个格式存盘！", "Bad format!"));
  return false;
}

void LoadFileClick() {
  const std::string name = AskFileName(false);
  if (name.empty()) return;
  MainForm->FileName = name;
  FileFormat->Saving = false;
  FileFormat->PresetFormat(name);
  FileFormat->Edit1->setText("000000");
  FileFormat->Edit2->setText("ffffff");
  if (!RunFileFormatDialog() || FileFormat->FormatIndex() < 0) return;
  MainForm->FileStart = static_cast<int>(FileFormat->StartAddress);
  MainForm->FileEnd = static_cast<int>(FileFormat->EndAddress);
  MainForm->FileFormatTag = FileFormat->FormatTag();
  LoadByTag(MainForm->FileFormatTag);
}

void SaveBufClick() {
  if (!FileWin && !FuseMapOpen()) return;
  const std::string name = AskFileName(true);
  if (name.empty()) return;
  MainForm->FileName = name;
  FileFormat->Saving = true;
  FileFormat->PresetFormat(name);
  FileFormat->Edit1->setText("000000");
  if (FileWin) {
    char end[16];
    std::snprintf(end, sizeof end, "%06x", static_cast<unsigned>(FileWin->EndAddress));
    FileFormat->Edit2->setText(end);
  }
  const bool ok = RunFileFormatDialog() && FileFormat->FormatIndex() >= 0;
  FileFormat->Saving = false;
  if (!ok) return;
  MainForm->FileStart = static_cast<int>(FileFormat->StartAddress);
  MainForm->FileEnd = static_cast<int>(FileFormat->EndAddress);
  SaveByTag(FileFormat->FormatTag());
}

void RegisterFuseMapWindow(FuseMapWindowHooks hooks) { FuseMapWindow() = std::move(hooks); }
void RegisterSvfWindow(SvfWindowHooks hooks) { SvfWindow() = std::move(hooks); }

void InstallFileCommands(TMainForm &main) {
  if (!FileFormat) FileFormat = new TFileFormat(&main);
  main.LoadBinFileHook = [](int mask, int value) { return LoadBinFile(mask, value); };
  main.Bind("LoadFileClick", [] { LoadFileClick(); });
  main.Bind("SaveBufClick", [] { SaveBufClick(); });
}

}  // namespace kiv
