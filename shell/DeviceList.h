// The device list files: one plain ASCII text file per programmer model in the
// program folder, one device a line:
//
//   MPU ATMEL AT89C51,P89C51 1 #1e 51 ff ff vcc=5000
//
// bytes 0-2 the category code, from byte 4 the maker up to the next blank,
// then the device name up to the first ",", then the parameter string (the
// algorithm key, a blank, the variant number, an optional expected signature
// after "#" and optional decimal parameters "key=number").  Qt-free.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileIo.h"

namespace kiv {

// The seven categories of the selection dialog (RadioGroup1).
struct DeviceCategory {
  const char *chinese;
  const char *english;
  const char *code;
};
constexpr int kCategoryCount = 7;
extern const DeviceCategory kCategories[kCategoryCount];
// Index of a category code such as "EPR", or -1.
int CategoryIndexOfCode(std::string_view code);

// "device4150.lst" and the others, by programmer model and edition.
std::string DeviceListFileName(int model);

// One line of a device list as the scanners read it.
struct DeviceLine {
  std::string text;      // the line, cut at its first control or non-ASCII byte
  std::string category;  // bytes 0-2 (fewer on a very short line)
  bool hasMaker = false; // a blank follows byte 4
  std::string maker;     // from byte 4 up to that blank
  bool hasName = false;  // the part before the first "," has that blank too
  std::string name;      // after the blank, up to the first ","
  std::string params;    // after the first ",", or "---" without one
  std::string head;      // the line up to and including its first "," (search filter)
};

// Parses one piece read from the file (at most kListPieceLength characters);
// nullopt for the lines the scanners skip (empty, starting with a blank, a
// control character, "#", "-" or "/").
std::optional<DeviceLine> ParseDeviceLine(std::string_view piece);

// The search filter: true when search is empty or its upper-cased text occurs
// in the upper-cased line up to and including its first ",".
bool MatchesSearchText(const DeviceLine &line, std::string_view search);

// Lines are read in pieces of at most 499 characters; the rest of a longer
// line is read as a further line.
constexpr int kListPieceLength = 499;
// Splits text into the pieces the scanners see (without their line ends).
std::vector<std::string> SplitListPieces(std::string_view text);

// The open device list file (TTypeDlg::ListFile): opened on first use and
// kept open; every scan starts from its beginning.
class DeviceListFile {
 public:
  DeviceListFile() = default;
  DeviceListFile(const DeviceListFile &) = delete;
  DeviceListFile &operator=(const DeviceListFile &) = delete;

  // A regular file only (a FIFO or a device would hang the dialog).
  bool Open(const std::string &path);
  bool IsOpen() const { return file_.IsOpen(); }
  void Close() { file_.Close(); }
  // Every line of the file that the scanners keep, from the beginning (none
  // when it cannot be read whole).  Valid until the next scan.
  const std::vector<DeviceLine> &Scan();
  // Counts the scans that parsed a text anew (their lines differ from the
  // last ones').
  uint64_t Parses() const { return parses_; }

 private:
  InputFile file_;
  // The text of the last scan and its lines: a scan of the same text again
  // (the dialog scans the list at every category, maker and search change)
  // takes them as they are instead of parsing every line anew.
  std::string scannedText_;
  std::vector<DeviceLine> scannedLines_;
  uint64_t parses_ = 0;
  const std::vector<DeviceLine> noLines_;
};

// The maker list of one category: makers in the order of their first line.
std::vector<std::string> ListMakers(const std::vector<DeviceLine> &lines,
                                    std::string_view categoryCode, std::string_view search);

// The devices of one maker (ListBox2) and their parameter strings
// (DeviceParamList), index for index.  The maker pattern " maker " is looked
// for anywhere in the line, so a line of another maker whose text holds the
// maker's name between blanks is listed too.  At most kMaxListedDevices.
struct DeviceEntry {
  std::string name;
  std::string params;
};
constexpr int kMaxListedDevices = 500;
std::vector<DeviceEntry> ListDevices(const std::vector<DeviceLine> &lines,
                                     std::string_view categoryCode, std::string_view maker,
                                     std::string_view search);

}  // namespace kiv
