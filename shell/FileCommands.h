// The main window's load and save commands (LoadFileClick, SaveBufClick) and
// the readers and writers they run on the main window's FileName.  A load reads
// the whole file first and changes the buffer and the buffer windows only when
// the file is good; a bad file gets its message and leaves everything as it
// was.  A load frees the buffer windows of the other kinds: binary, HEX and
// ".CDS" loads free the fuse-map and SVF windows, a JEDEC load frees the hex
// window, an SVF load frees the hex and fuse-map windows.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shell/FileFormats.h"
#include "shell/Jedec.h"

namespace kiv {

class TMainForm;

// The fuse-map window ("PldFileW") and the SVF window ("SvfFileW") belong to
// the programmable-logic devices: they register here what the file commands
// ask of them.  Without them a ".JED" or ".SVF" file is not loaded.
struct FuseMapWindowHooks {
  std::function<bool()> open;      // the window exists
  std::function<int()> fuseCount;  // the fuses it holds (what a HEX save of the map writes)
  // The selected PLD device's fuse count (0: none): the fuses of a map
  // without QF, as stored and summed (JedecMapFuses).
  std::function<int()> selectedFuses;
  // Creates the window when absent, titles it, stores the image and shows it.
  std::function<void(const std::string &title, const JedecImage &image)> show;
  std::function<FileStatus(const std::string &path)> saveJedec;
};
struct SvfWindowHooks {
  // Creates the window when absent, titles it and shows this text.
  std::function<void(const std::string &title, const std::string &text)> show;
};
void RegisterFuseMapWindow(FuseMapWindowHooks hooks);
void RegisterSvfWindow(SvfWindowHooks hooks);

// Connects the two commands of the main window and enables them; creates the
// file-format dialog when it does not exist.
void InstallFileCommands(TMainForm &main);

void LoadFileClick();
void SaveBufClick();

// The readers, on MainForm->FileName (FileStart for binary and HEX; the
// pre-fill of the file-format dialog).  Each returns true when the file was
// loaded; otherwise the user has seen why.
bool LoadBinFile(int laneMask, int laneValue);
bool LoadCdsFile();
bool LoadHexFile();
// A JEDEC file whose checksums differ from its fuses or its bytes loads only
// when the user says so; asked nothing (askOnChecksums false), it loads.
bool LoadJedFile(bool askOnChecksums = true);
bool LoadSvfFile();
// The reader for a format tag (".BIN", ".HEX", ".JED", ".CDS", ".SVF").
bool LoadByTag(const std::string &tag);

// Start-up: reloads the last run's file when it exists, by its extension
// (".JED", ".HEX", ".BIN" with all bytes kept, from address 0); other
// extensions are not reloaded; a JEDEC file's checksums are not questioned.
// True when a file was loaded.
bool ReloadBufferFile(const std::string &path);

// The writers, on MainForm->FileName; true when the file was written.
bool SaveHexFile();                             // the hex window's 0 .. EndAddress
bool SaveBinFile(uint32_t start, uint32_t end);  // start .. end, end included
bool SaveByTag(const std::string &tag);         // as the save command does

// The folder the file dialogs start in: the last file's, else the home folder.
std::string DialogFolder(const std::string &lastFile);

// How the commands ask for a file name ("" when cancelled) and run the
// file-format dialog (true when OK); tests replace them.
extern std::function<std::string(bool save)> AskFileName;
extern std::function<bool()> RunFileFormatDialog;

}  // namespace kiv
