// Side files: the small files a device form keeps next to the user's data
// file for its configuration choices (".CON", ".fee", ".c48", ".cfg",
// ".EMC", ".MDT", ...).  One rule for every family:
//
//   * the name is the main window's FileName with its extension replaced by
//     the form's (x.hex -> x.CON); a bare name with no folder (the
//     "noname.bin" of a new buffer) puts the file in the settings folder
//     (ConfigDir), never in the current directory, and gives no file at all
//     without a home folder;
//   * a side file never takes the name of the data file it belongs to (a
//     data file x.c48 and the side extension ".c48", or the same file under
//     another spelling): refused, nothing read and nothing written, so the
//     data file is never replaced by a form's choices; the form tells the
//     user (SideFileIsDataFileText);
//   * the name never leaves the data file's folder: an extension that is not
//     "." and a few letters or digits, or a file name with a ".." part, is
//     refused (nothing read, nothing written);
//   * read once when the form is created (a regular file only), written
//     when it closes (after the supplies are off), to a temporary name in the
//     same folder and renamed, so a failed write never leaves half a file;
//     a failed write is told to the user;
//   * text files are written as the Windows program's text streams wrote
//     them (each line feed as CR LF) and read with CR LF or LF; binary files
//     are taken byte for byte;
//   * a file that does not have the expected shape is refused whole: the
//     form keeps its controls as they were;
//   * several forms keep a file of the same extension (".CON", ".EMC",
//     ".MDT") in shapes of their own, so a file ends with the kind of form
//     that wrote it (WithSideKind) and is read back only by that kind; a
//     file written before the tag is read as before, unless the form says
//     otherwise (SideFileSpec::untagged).  The ".c48" blocks name their form
//     in their first line already and carry no tag.
//
// How a family uses it (the last lines of its form's constructor):
//
//   AddSideFile({".c48", SideFileMode::Text,
//                [this](std::string_view s) {             // at creation
//                  if (auto bits = ParseNamedBlock(s, "Atmega162x", 32, 1)) ShowGrid(*bits);
//                },
//                [this] { return NamedBlockText("Atmega162x", GridBytes()); }});  // at close
//
//   AddSideFile({".EMC", SideFileMode::Text,
//                [this](std::string_view s) {
//                  if (auto w = ParseWord16(s)) { ConfigWord = *w; ShowConfig(); }
//                },
//                [this] { return Word16Text(ConfigWord); }});
//
// The ".CON"/".MDT" flag texts are read with SideFlag / SideDigit (a byte
// missing at the end counts as not '0', as those files always have).
//
// Qt-free (the fuzz build compiles it alone with platform/AppDir.cpp and
// platform/FileIo.cpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/FileIo.h"

namespace kiv {

enum class SideFileMode { Text, Binary };

// The side file of dataFile with the extension ext (".CON"), or nullopt when
// the name is refused.  A bare dataFile ("noname.bin", or "") gives
// ConfigDir()/"noname<ext>".
std::optional<std::filesystem::path> SideFilePath(const std::string &dataFile,
                                                  std::string_view ext);
// Whether that side file would be the data file itself (then SideFilePath
// refuses it), and the message that says so, {Chinese, English}.
bool SideFileIsDataFile(const std::string &dataFile, std::string_view ext);
std::pair<std::string, std::string> SideFileIsDataFileText(const std::string &dataFile, std::string_view ext);

// The whole file (text mode: CR LF read as LF); nullopt when it is missing,
// unreadable, not a regular file, changed while read or larger than maxBytes.
std::optional<std::string> ReadSideFile(const std::filesystem::path &path, SideFileMode mode,
                                        size_t maxBytes = 65536);
// Writes content (text mode: LF written as CR LF) safely (WriteFileSafely: a
// temporary file in the same folder renamed over path); on failure nothing
// changed and the status says why.
IoStatus WriteSideFile(const std::filesystem::path &path, std::string_view content, SideFileMode mode);

// The text-stream translations.
std::string TextFromDisk(std::string_view bytes);  // CR LF -> LF
std::string TextToDisk(std::string_view text);     // LF -> CR LF

// ---- The kind tag ------------------------------------------------------------

// content, then 1Ah "KIVDEX " kind 1Ah: the Windows program's text streams
// stopped at the 1Ah, and its binary readers took the first bytes only.
std::string WithSideKind(std::string_view content, std::string_view kind);
// A file split into its content and the kind that wrote it (nullopt: no tag,
// the file was written before the tag, by any form of its extension).
struct SideKindSplit {
  std::string_view content;
  std::optional<std::string_view> kind;
};
SideKindSplit SplitSideKind(std::string_view file);

// ---- Shapes of the files ----------------------------------------------------

// "<name>\n" then count bytes (the ".c48" files): the first line (at most 499
// characters before its line feed, a CR before the line feed ignored) must
// equal name, then count bytes must follow, each at most maxValue; extra
// bytes after them are ignored.  nullopt otherwise.
std::optional<std::vector<uint8_t>> ParseNamedBlock(std::string_view content, std::string_view name,
                                                    size_t count, unsigned maxValue = 255);
std::string NamedBlockText(std::string_view name, const std::vector<uint8_t> &bytes);

// Exactly two bytes, high byte first (".CON" of the flash PICs, ".EMC",
// ".fee", ".cfg").
std::optional<uint16_t> ParseWord16(std::string_view content);
std::string Word16Text(uint16_t word);

// The flag texts (".CON" of the older PIC forms, ".MDT"): byte i ticks a box
// unless it is '0' (a missing byte counts as not '0'); SideDigit is byte i -
// '0', nullopt when the byte is missing.
bool SideFlag(std::string_view content, size_t i);
std::optional<int> SideDigit(std::string_view content, size_t i);

// Whether content can be a flag text of `flags` boxes as the forms write
// it: each of its first `flags` bytes that is there '0' or '1', and (with
// `digit`) the byte after them, when there, the radio item's digit ('0' to
// '9', '/' for none).  Several PIC forms keep ".CON" in other shapes (the
// configuration word in two bytes): a file from before the kind tag that is
// not a flag text is another form's, and read as flags it ticked code
// protection.
bool IsFlagText(std::string_view content, size_t flags, bool digit);

// What the Windows program's text streams read of a file: a byte 0x1A ends
// it (apply after ReadSideFile's CR LF translation).  For the flag texts
// only, whose bytes are digits and ID characters; a file of raw bytes keeps
// every value (StreamWord16).
std::string_view TextStreamContent(std::string_view text);

// Two bytes high first, written through a text stream (the ".CON" of the
// flash PIC forms, ".fee": a byte 0Ah went to disk as 0D 0A, which
// ReadSideFile reads back as 0Ah): every byte value is data, 1Ah too (the
// text stream's end mark turned a configuration word 3F1Ah into 3FFFh after
// close and reopen).  A missing byte counts as 0xFF (an empty file gives
// 0xFFFF), bytes after the second are ignored.
uint16_t StreamWord16(std::string_view text);

// Two bytes high first as a binary stream reads them (the ".cfg"/".EMC" of
// the P87LPC76x form): a missing byte counts as 0xFF (an empty file gives
// 0xFFFF), bytes after the second are ignored; no byte is special.
uint16_t BinaryWord16(std::string_view bytes);

}  // namespace kiv
