// The fuse map as the JEDEC fuse-map window shows and edits it, without Qt:
// DataBuffer holds one character '0' or '1' per fuse (fuse n at index n); the
// map is shown in lines of RowLength fuses, RowCount lines of fuse array plus
// six lines of further fuses.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kiv {

class FuseMapModel {
 public:
  int RowLength = 32;  // fuses per line (the number of device rows of the PLD forms)
  int RowCount = 64;   // lines of the fuse array (bits per device row)
  int FuseCount = 0;   // fuses in use: (RowCount + 6) x RowLength after each redraw,
                       // or more when the device has more (DeviceFuses, ListedFuses)
  int DeviceFuses = 0;  // the device's number of fuses (a JEDEC file's QF); 0 = not known
  int ListedFuses = 0;  // one past the highest fuse the last JEDEC file listed
  int SelectedFuses = 0;  // the selected PLD device's fuse count (set with its geometry); 0 = none
  char FileDefault = 0;  // the F state of a map from a file; 0 for any other map
  int FilledFuses = 0;   // the fuses of that map stored from the file or its F state
  int CaretLine = 0;
  int CaretColumn = 0;
  int CaretFuse = 0;

  static constexpr int kFirstFuseColumn = 6;

  int LinesInUse() const { return RowCount + 6; }
  // The fuses a JEDEC save writes (and its QF): the count the loaded file
  // declared; else the selected device's (after a read from the chip, or a
  // map that lists fewer fuses); else the fuses in use.  Fuses a file listed
  // are never dropped.  The lines in use (RowCount + 6 of RowLength fuses)
  // reach past the device's last fuse (2240 for a GAL16V8's 2194): a file
  // saved with them carries fuses the device does not have, and the forms
  // refuse to write it back.
  int FusesToSave() const {
    if (DeviceFuses > 0) return std::max(DeviceFuses, ListedFuses);
    if (SelectedFuses > 0) return std::max(SelectedFuses, ListedFuses);
    return FuseCount;
  }
  // The map now holds what was read from the chip: the fuse count and the
  // lists of the last file no longer describe it.
  void MapFromChip() {
    DeviceFuses = ListedFuses = 0;
    FileDefault = 0;
  }
  // A map loaded from a file: the F state of its unlisted fuses and how many
  // fuses were stored (CommitJedec).  When the view grows past them (a PLD
  // device selected after the load, with more fuses or longer lines), the
  // new fuses take the F state as well: they showed, saved and programmed
  // the bytes the buffer held before.
  void MapFromFile(char defaultFuse, int filled) {
    FileDefault = defaultFuse;
    FilledFuses = filled;
  }
  void FillPastFile(uint8_t *buffer, size_t size);
  // The fuses the view shows: the lines in use, and every fuse a save writes
  // past them.
  int FusesInUse() const;
  // The view's lines ("L%04d " and the line's fuses from column 6), enough of
  // them for every fuse in use; sets FuseCount.
  std::vector<std::string> BuildLines(const uint8_t *buffer, size_t size);
  // The 16-bit sum of the fuse array (RowCount x RowLength fuses) taken eight
  // at a time as bytes, the first fuse of a group being bit 0.
  uint16_t Checksum(const uint8_t *buffer, size_t size) const;
  static std::string ChecksumText(uint16_t sum);  // "%04x"

  bool IsFuseColumn(int column) const {
    return column >= kFirstFuseColumn && column <= RowLength + kFirstFuseColumn - 1;
  }
  // The caret moved: sets CaretLine, CaretColumn and CaretFuse; returns the
  // text of the caret box ("%d ").
  std::string SelectionChanged(int line, int column);
  // A key typed in the view: '0' or '1' (either case of a letter is the same
  // key) on a fuse column is stored at the caret's fuse; returns true when the
  // view is to show the key in place of the character under the caret.
  bool KeyPress(char key, uint8_t *buffer, size_t size);
};

}  // namespace kiv
