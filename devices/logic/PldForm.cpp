#include "devices/logic/PldForm.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Globals.h"

namespace kiv {

// ---- Architecture maps ------------------------------------------------------

const ArchitectureMap &GalArchitecture() {
  static const ArchitectureMap map = [] {
    ArchitectureMap m;
    for (int b = 0; b < 4; ++b) m.push_back({b, b});             // XOR 0-3
    m.push_back({4, 145});                                       // AC0
    for (int b = 0; b < 4; ++b) m.push_back({5 + b, 72 + b});    // AC1 0-3
    for (int b = 0; b < 4; ++b) m.push_back({73 + b, 76 + b});   // AC1 4-7
    m.push_back({77, 144});                                      // SYN
    for (int b = 0; b < 4; ++b) m.push_back({78 + b, 4 + b});    // XOR 4-7
    return m;
  }();
  return map;
}

const ArchitectureMap &PairSwapArchitecture() {
  static const ArchitectureMap map = [] {
    ArchitectureMap m;
    for (int j = 0; j < 10; ++j) {
      m.push_back({2 * j, 2 * j + 1});
      m.push_back({2 * j + 1, 2 * j});
    }
    return m;
  }();
  return map;
}

const ArchitectureMap &InOrderArchitecture() {
  static const ArchitectureMap map = [] {
    ArchitectureMap m;
    for (int j = 0; j < 20; ++j) m.push_back({j, j});
    return m;
  }();
  return map;
}

// ---- The fuse-map window ----------------------------------------------------

PldWindowState &PldWindowDefaultState() {
  static PldWindowState state;
  return state;
}

PldWindowHooks &PldWindow() {
  static PldWindowHooks hooks = [] {
    PldWindowHooks h;
    PldWindowState &s = PldWindowDefaultState();
    h.exists = [&s] { return s.exists; };
    h.create = [&s] { s.exists = true; };
    h.setGeometry = [&s](int l, int c) {
      s.rowLength = l;
      s.rowCount = c;
    };
    h.show = [&s] { ++s.shows; };
    h.declaredFuses = [&s] { return s.declaredFuses; };
    h.listedFuses = [&s] { return s.listedFuses; };
    h.setDeviceFuses = [&s](int fuses) { s.deviceFuses = fuses; };
    h.mapFromChip = [&s] { s.declaredFuses = s.listedFuses = 0; };
    h.freeHexWindow = [] {};
    return h;
  }();
  return hooks;
}

// ---- Transposition ----------------------------------------------------------

std::string ColumnBits(int column, int rowLength, int rowCount) {
  std::string bits(static_cast<size_t>(rowCount), '1');
  for (int k = 0; k < rowCount; ++k) bits[k] = char(DataBuffer[column + k * rowLength]);
  return bits;
}

void StoreColumn(int column, int rowLength, std::string_view bits) {
  for (size_t k = 0; k < bits.size(); ++k) DataBuffer[column + int(k) * rowLength] = uint8_t(bits[k]);
}

std::string ArchitectureRow(const ArchitectureMap &map, int n, int bits) {
  std::string row(static_cast<size_t>(bits), '1');
  for (const ArchBit &b : map) row[b.rowBit] = char(DataBuffer[n + b.fuse]);
  return row;
}

void StoreArchitecture(const ArchitectureMap &map, int n, std::string_view row) {
  for (const ArchBit &b : map)
    if (size_t(b.rowBit) < row.size()) DataBuffer[n + b.fuse] = uint8_t(row[b.rowBit]);
}

bool ArchitectureMatches(const ArchitectureMap &map, int n, std::string_view row) {
  return std::all_of(map.begin(), map.end(), [&](const ArchBit &b) {
    return size_t(b.rowBit) < row.size() && uint8_t(row[b.rowBit]) == DataBuffer[n + b.fuse];
  });
}

bool AllOnes(std::string_view row) { return row.find_first_not_of('1') == std::string_view::npos; }

bool ArchitectureBlank(const ArchitectureMap &map, std::string_view row) {
  return std::all_of(map.begin(), map.end(),
                     [&](const ArchBit &b) { return size_t(b.rowBit) < row.size() && row[b.rowBit] == '1'; });
}

// ---- Batched samples -------------------------------------------------------

void SampleBatch::Added() { ++pending_; }

void SampleBatch::EndReply() {
  QueueReply64();
  counts_.push_back(pending_);
  pending_ = 0;
  if (RepliesDue() + 64 > kReplyBufferBytes) ReadDue();
}

void SampleBatch::ReadDue() {
  static uint8_t replies[kReplyBufferBytes];
  ReadReplies(replies);
  for (size_t i = 0; i < counts_.size(); ++i)
    samples_.insert(samples_.end(), replies + 64 * i, replies + 64 * i + counts_[i]);
  counts_.clear();
}

std::vector<uint8_t> SampleBatch::Fetch() {
  if (pending_ > 0) EndReply();
  if (!counts_.empty()) ReadDue();
  return std::exchange(samples_, {});
}

uint8_t ReverseByte(uint8_t b) {
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i)
    if (b & (1u << i)) r = uint8_t(r | (0x80u >> i));
  return r;
}

// ---- The form ---------------------------------------------------------------

namespace {

// What the functional bits of a blank chip and of a secured one read alike.
const char *ReadsAllOnesText() { return T("器件读出全为1(空片或已加密)", "The chip reads all 1 (blank or secured)"); }
constexpr int kInitialFuses = 6000;  // DataBuffer[0 .. 5999] at a new window or read

// The map the last read left in the buffer: the fuse count of the device it
// came from, and the map's fingerprint then.  While the buffer still holds
// that map unchanged, it is that device's map and no other's.
struct ReadMap {
  int fuses = 0;
  uint64_t fingerprint = 0;
};
ReadMap g_readMap;

uint64_t MapFingerprint() {
  uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a over the fuses a read stores
  for (int i = 0; i < kInitialFuses; ++i) h = (h ^ DataBuffer[i]) * 0x100000001b3ull;
  return h;
}
}  // namespace

uint8_t SupplyPinBits(const PldDeviceRow &r, int firstPin) {
  uint8_t bits = 0;
  for (int pin : {r.vccPin, r.vppPin})
    if (pin >= firstPin && pin < firstPin + 8) bits = uint8_t(bits | 1 << (pin - firstPin));
  return bits;
}

PldForm::PldForm(const char *formClass, const char *caption, std::span<const PldDeviceRow> table)
    : DeviceForm(formClass), table_(table) {
  SetCaption(caption);
  SetConnectionErrorText(T("连接错误!", "No find KIV programmer!"));
  SetAddressFormat("%04d");
  AddReadOnlyEdit("Edit7", "");
  AddReadOnlyEdit("Msg", "");
  AddReadOnlyEdit("Edit6", "");
  AddProgressBar("RdBar");
  // The frame's check, where a step made none, uses the row's mask too.
  SetContactCheck([] { return 20; }, [this] { return RowContactMask(); });
  // The fuse map's window, for the operations that compare the map.
  SetWindowProbe(DataWindow::FuseMap, [] { return PldWindow().exists(); });
}

const PldDeviceRow *PldForm::Row() const {
  if (!VariantProblem(DeviceVariant).empty()) return nullptr;
  return &table_[static_cast<size_t>(DeviceVariant)];
}

// A row without a routine (the GAL form's "7: 22V10A 12V") or off the table
// is refused: its reads left the map as it was and its writes only switched
// the VPP pin, then said "结束".
std::string PldForm::VariantProblem(int variant) const {
  if (variant < 1 || size_t(variant) >= table_.size())
    return Format(T("型号 %d 不在器件表中", "Type %d is not in the device table"), variant);
  if (table_[size_t(variant)].path == PldPath::None)
    return Format(T("%s 不能用此窗口编程", "%s is not programmed by this form"), table_[size_t(variant)].name);
  return "";
}

bool PldForm::WindowExists() const { return PldWindow().exists(); }

void PldForm::ShowMap() {
  const PldDeviceRow *r = Row();
  if (r) {
    PldWindow().setGeometry(r->rowLength, r->rowCount);
    PldWindow().setDeviceFuses(r->fuses);
  }
  PldWindow().show();
}

// The fuse map takes DataBuffer: the hex window's data (a loaded HEX file)
// goes only when the user says so.
bool PldForm::PrepareWindow(bool fillOnes) {
  if (Shell().HexWindowExists() && !WindowExists()) {
    const Answer a = AskQuestion(T("十六进制缓冲区窗口将被关闭，其数据将被熔丝图取代。继续吗？",
                                   "The hex buffer window will close and its data give way to the fuse map. Go on?"),
                                 Buttons::YesNo);
    if (a != Answer::Yes) return false;
    PldWindow().freeHexWindow();
  }
  if (!WindowExists()) {
    PldWindow().create();
    if (fillOnes) std::memset(DataBuffer, '1', kInitialFuses);
  }
  return true;
}

void PldForm::SetupDevice() {
  Ep3->ResetPins();
  ShowConnectionText();
  const std::string problem = VariantProblem(DeviceVariant);
  if (!problem.empty()) {
    SetMessage(problem);
    return;
  }
  const PldDeviceRow &r = *Row();
  SetCaption(r.name);
  SetupDesign();
  Ep3->SelectGndPin(20);
  Ep3->SetVcc(5000);
  Ep3->SetVpp(r.vppMv);
  SetProgressMax(ProgressCountsFuses() ? r.rowCount * r.rowLength : r.rowLength - 1);
  // The device's fuse count, for a JEDEC load, also while the hex window
  // stays (the user kept it): the one before was another device's.
  PldWindow().setDeviceFuses(r.fuses);
  if (!PrepareWindow(true)) return;
  SetTypeText(DeviceTitle);
  ShowMap();
  BringToFront();
}

void PldForm::SetupDesign() {}

void PldForm::OnClose() { DeviceForm::OnClose(); }

void PldForm::PinsOff() {
  Ep3->SelectVppPin(0);
  Ep3->SelectVccPin(0);
}

// Every form checks the socket before it powers the chip, with its row's
// mask: the 22V10, 22CV10 and PALCE forms made no check, so an empty socket
// or a chip seated one row off was read "blank", written and verified "OK"
// and counted by the auto (the GAL form, on the same packages, checks).
bool PldForm::ContactCheck() { return ContactOk(20, RowContactMask()); }

uint64_t PldForm::RowContactMask() const {
  const PldDeviceRow *r = Row();
  return r ? ContactMask(r->maskLow, 0) : 0;
}
bool PldForm::PowerCheck() { return true; }

// The fuses a file listed count as its QF does: a map listing fuses past
// the device's last, or past its own QF, is no image of the device either.
// (Only the QF was compared at first: a 22V10 map without QF, or a map with
// QF2194 and a fuse list at 60000, programmed a GAL16V8 with its first fuses,
// the rest dropped, and said "OK".)  A map without QF whose list ends short
// of the device's last fuse is another device's as well: a GAL16V8 file
// (2,194 fuses) on a GAL20V8 line was written into the 20V8, its SYN, AC0
// and disable bits the F state's, and counted.  The refusal names the count
// that does not fit: the larger of the two named the device's own count for
// a map with a QF below it that listed every fuse of the device.
int PldForm::MapFuses(int deviceFuses) {
  const int declared = PldWindow().declaredFuses(), listed = PldWindow().listedFuses();
  if (listed > deviceFuses) return listed;
  if (declared > 0) return declared == deviceFuses ? 0 : declared;
  return listed > 0 && listed < deviceFuses ? listed : 0;
}

bool PldForm::MapFits(int deviceFuses) { return MapFuses(deviceFuses) == 0; }

std::string PldForm::MapProblem() const { return FitProblem(); }

// A map read from a chip is that device's while the buffer holds it as read:
// another device selected next (a GAL20V8 after a GAL16V8 read) refuses it,
// as a file of another fuse count is refused.  (Taken as no device's, the
// GAL16V8's fuses were written into a GAL20V8 as its own, "结束", and the auto
// run erased, wrote, verified and counted the chip.)  A map the user changed
// or loaded since is judged as any map is.
std::string PldForm::FitProblem() const {
  const PldDeviceRow &r = *Row();
  if (r.fuses <= 0) return "";
  int mapFuses = 0;
  if (!MapFits(r.fuses))
    mapFuses = MapFuses(r.fuses);
  else if (g_readMap.fuses > 0 && g_readMap.fuses != r.fuses && MapFingerprint() == g_readMap.fingerprint)
    mapFuses = g_readMap.fuses;
  if (mapFuses == 0) return "";
  return Format(T("熔丝图有 %d 个熔丝，器件有 %d 个", "The fuse map has %d fuses, the device %d"), mapFuses, r.fuses);
}

std::string PldForm::DisabledTermProblem() const {
  const PldDeviceRow &r = *Row();
  const int n = r.ArrayFuses();
  for (int t = 0; t < r.rowCount; ++t) {
    if (DataBuffer[n + 80 + t] != '0') continue;
    for (int c = 0; c < r.rowLength; ++c) {
      if (DataBuffer[t * r.rowLength + c] != '0')
        return Format(T("第%d乘积项被禁止，但其熔丝未全为0", "Product term %d is disabled but its fuses are not all 0"),
                      t);
    }
  }
  return "";
}

bool PldForm::Usable() {
  if (Row()) return true;
  Fail(VariantProblem(DeviceVariant));
  return false;
}

bool PldForm::Readable() {
  if (RowsReadable()) return true;
  Fail(T("不支持", "Not supported"));
  return false;
}

void PldForm::WriteArchitecture() {
  WriteRow(ArchitectureRowAddress(), ArchitectureRow(Architecture(), N(), ArchitectureBits()));
}

// The array rows are read together, each row's reply asked where a row read
// asks it, and checked in order afterwards: the blank check and verify read
// the rows past the first failing one as well (their verdict and message are
// the first failing row's), and wait for the USB turnaround once, not after
// every row.
std::vector<std::string> PldForm::ReadArray() {
  const PldDeviceRow &r = *Row();
  std::vector<int> rows(static_cast<size_t>(r.rowLength));
  for (int i = 0; i < r.rowLength; ++i) rows[size_t(i)] = i;
  return ReadRows(rows, r.rowCount);
}

std::string PldForm::ReadArchitecture() {
  return ReadRows({ArchitectureRowAddress()}, ArchitectureBits()).front();
}

void PldForm::ReadRom() {
  if (!Usable() || !Readable() || !ContactCheck()) return;
  // The user kept the hex window: nothing is read, and the read says so as
  // a refusal (it returned in silence, under the last operation's "OK").
  if (!PrepareWindow(false)) {
    Refuse(T("十六进制缓冲区窗口保留，没有读器件", "The hex buffer window stays: nothing read"), false);
    return;
  }
  const PldDeviceRow &r = *Row();
  SetMessage(Texts().reading);
  PowerUp();
  std::memset(DataBuffer, ReadFill(), kInitialFuses);
  const std::vector<std::string> rows = ReadArray();
  for (int i = 0; i < r.rowLength; ++i) {
    ShowProgress(ProgressOf(i));
    StoreColumn(i, r.rowLength, rows[size_t(i)]);
  }
  bool allOnes = std::all_of(rows.begin(), rows.end(), [](const std::string &row) { return AllOnes(row); });
  if (ReadsArchitecture()) {
    const std::string arch = ReadArchitecture();
    allOnes = allOnes && AllOnes(arch);
    StoreReadArchitecture(arch);
  }
  const Signature sig = UserSignature();
  if (sig.bits > 0 && ReadsArchitecture()) {
    const std::string ues = ReadRows({sig.row}, r.rowCount).front();
    for (int k = 0; k < sig.bits && k < int(ues.size()); ++k) DataBuffer[N() + sig.fuse + k] = uint8_t(ues[k]);
  }
  PinsOff();
  PldWindow().mapFromChip();
  g_readMap = {r.fuses, MapFingerprint()};
  // The security cell hides the functional bits, which then read '1' as a
  // blank chip's do (ReadsSecured): a map of all '1' is told as what it may
  // be.  (The read said "已读进器件缓冲区" / "OK!" over the hidden map of a
  // secured chip, though the security step knows that reading.)
  SetMessage(allOnes ? ReadsAllOnesText() : Texts().readDone);
  ShowMap();
  BringToFront();
}

void PldForm::StoreReadArchitecture(const std::string &row) { StoreArchitecture(Architecture(), N(), row); }

void PldForm::WriteClick() {
  if (!Usable() || !ContactCheck()) return;
  // A map of another device, or one the architecture row cannot carry, is
  // not written: the chip would hold logic that is not the map's.
  const std::string problem = MapProblem();
  if (!problem.empty()) {
    Fail(problem);
    return;
  }
  const PldDeviceRow &r = *Row();
  SetMessage(Texts().writing);
  PowerUp();
  if (!PowerCheck()) return;
  for (int i = 0; i < r.rowLength; ++i) {
    ShowProgress(ProgressOf(i));
    WriteRow(i, ColumnBits(i, r.rowLength, r.rowCount));
  }
  WriteArchitecture();
  WriteRow(UserSignature().row, SignatureRow());
  // The architecture (macrocell) row and the signature row, the write's
  // configuration and ID words, are read back where the form reads them
  // (ChecksWholeChip): a bit the chip did not take fails the write.  (The
  // write said "结束" with a row the chip did not take, bits already
  // programmed the other way among them; only a verify, where one ran,
  // saw it.)  The array rows are left to the verify.
  const bool taken = !ChecksWholeChip() || ArchitectureAndSignatureMatch();
  PinsOff();
  if (taken) SetMessage(Texts().writeDone);
}

std::string PldForm::SignatureRow() const {
  const int bits = Row()->rowCount;
  const Signature sig = UserSignature();
  std::string ues(static_cast<size_t>(bits), '1');
  for (int k = 0; k < sig.bits && k < bits; ++k) ues[size_t(k)] = char(DataBuffer[N() + sig.fuse + k]);
  return ues;
}

// The architecture row is blank only with every bit '1': a product-term
// disable bit left '0' (by a worn erase, or another writer) kills its term
// whatever the array holds, and the write sends them all '1'.  The user
// signature row is erased with the chip as well.  (Only the map's 18
// architecture fuses were looked at: a chip with a term disabled, or with a
// signature, passed "OK!" and the auto counted it with that gate dead.)
bool PldForm::ArchitectureAndSignatureBlank() {
  if (!AllOnes(ReadArchitecture())) {
    Fail(Texts().archNotBlank);
    return false;
  }
  if (!AllOnes(ReadRows({UserSignature().row}, Row()->rowCount).front())) {
    Fail(Texts().signatureNotBlank);
    return false;
  }
  return true;
}

// The verify compares every bit the write sent: the whole architecture row
// (the disable bits '1') and the signature row.
bool PldForm::ArchitectureAndSignatureMatch() {
  if (ReadArchitecture() != ArchitectureRow(Architecture(), N(), ArchitectureBits())) {
    Fail(Texts().archDiffers);
    return false;
  }
  if (ReadRows({UserSignature().row}, Row()->rowCount).front() != SignatureRow()) {
    Fail(Texts().signatureDiffers);
    return false;
  }
  return true;
}

bool PldForm::ArrayReadsOnes() {
  const std::vector<std::string> rows = ReadArray();
  return std::all_of(rows.begin(), rows.end(), [](const std::string &row) { return AllOnes(row); });
}

bool PldForm::ReadsErased() {
  return ArrayReadsOnes() && (!ChecksWholeChip() || (AllOnes(ReadArchitecture()) &&
                                                     AllOnes(ReadRows({UserSignature().row}, Row()->rowCount).front())));
}

void PldForm::BlankClick() {
  if (!Usable() || !Readable() || !ContactCheck()) return;
  const PldDeviceRow &r = *Row();
  SetMessage(Texts().blanking);
  PowerUp();
  if (!PowerCheck()) return;
  const std::vector<std::string> rows = ReadArray();
  for (int i = 0; i < r.rowLength; ++i) {
    ShowProgress(ProgressOf(i));
    const size_t k = rows[size_t(i)].find_first_not_of('1');
    if (k != std::string::npos) {
      Fail(Texts().notBlank);
      ShowFailedBit(i, int(k));
      PinsOff();
      return;
    }
  }
  bool blank = true;
  if (ChecksWholeChip()) {
    blank = ArchitectureAndSignatureBlank();
  } else if (BlankChecksArchitecture() && !ArchitectureBlank(Architecture(), ReadArchitecture())) {
    Fail(Texts().archNotBlank);
    blank = false;
  }
  if (blank) {
    ErrorFlag = 0;
    SetMessage(Texts().blankOk);
  }
  PinsOff();
}

void PldForm::VerifyClick() {
  if (!Usable() || !Readable() || !ContactCheck()) return;
  const PldDeviceRow &r = *Row();
  // A map with fuses past the device's, or past its own QF, is no image of
  // the chip: comparing the device's fuses alone passed a chip that holds
  // only the map's first part.
  if (WindowExists()) {
    const std::string problem = FitProblem();
    if (!problem.empty()) {
      Fail(problem);
      return;
    }
  }
  SetMessage(Texts().verifying);
  PowerUp();
  if (!PowerCheck()) return;
  const std::vector<std::string> rows = ReadArray();
  for (int i = 0; i < r.rowLength; ++i) {
    ShowProgress(ProgressOf(i));
    const std::string &chip = rows[size_t(i)];
    const std::string file = ColumnBits(i, r.rowLength, r.rowCount);
    if (chip != file) {
      Fail(Texts().verifyError(i));
      ShowFailedBit(i, int(std::mismatch(chip.begin(), chip.end(), file.begin()).first - chip.begin()));
      PinsOff();
      BringToFront();
      return;
    }
  }
  bool matches = true;
  if (ChecksWholeChip()) {
    matches = ArchitectureAndSignatureMatch();
  } else if (VerifyChecksArchitecture() && !ArchitectureMatches(Architecture(), N(), ReadArchitecture())) {
    Fail(Texts().archDiffers);
    matches = false;
  }
  if (matches) {
    ErrorFlag = 0;
    SetMessage(Texts().verifyOk);
  }
  PinsOff();
  BringToFront();
}

void PldForm::EraseClick() {
  if (!Usable() || !ContactCheck()) return;
  if (!EraseTextAfterPowerUp()) SetMessage(Texts().erasing);
  PowerUp();
  if (EraseTextAfterPowerUp()) SetMessage(Texts().erasing);
  if (!PowerCheck()) return;
  if (EraseChip()) {
    ErrorFlag = 0;
    SetMessage(Texts().eraseDone);
  } else {
    ErrorFlag = 1;  // the GAL form's line keeps the erase text
    if (!Texts().eraseFailed.empty()) SetMessage(Texts().eraseFailed);
  }
  PinsOff();  // every form's erase (the 22CV10's too) leaves no supply on
}

void PldForm::SecrityClick() {
  if (!Usable() || !ContactCheck()) return;
  PowerUp();
  // The security row is programmed at VPP: a supply fault stops it (the
  // check has switched the supplies off and set ErrorFlag).
  if (!PowerCheck()) return;
  // The cell is checked by its effect alone, which a chip whose functional
  // bits all read '1' (a blank chip, or one secured already) does not show:
  // the write is refused there, nothing programmed.  (It said "加密成功"
  // on such a chip whether or not the cell took.)  The row is then written
  // from a fresh power-up, as every write after a read: the read's clocks
  // leave bits in the chip's row register.
  if (SecurityReadBack()) {
    const bool unchecked = ReadsSecured();
    PinsOff();
    if (unchecked) {
      Fail(std::string(ReadsAllOnesText()) + T("，加密无法校验", ": the security cannot be checked"));
      return;
    }
    PowerUp();
    if (!PowerCheck()) return;
  }
  WriteRow(SecurityRow(), "0");
  // VPP off before VCC, as every operation ends: the 22V10, 22CV10 and
  // PALCE row writes leave VPP on, and VCC first put it on an unpowered chip.
  PinsOff();
  if (!SecurityReadBack()) {
    SetMessage(Texts().secureDone);
    return;
  }
  PowerUp();
  if (!ReadsSecured()) {
    // A failure: no auto run counts the chip after it.
    Fail(Texts().secureFailed);
    PinsOff();
    return;
  }
  SetMessage(Texts().secureDone);
  PinsOff();
}

// The security cell hides the functional bits from every read (the GAL
// data sheets: it "prevents further read access to the functional bits";
// the signature stays readable) and has no read of its own: the chip reads
// back as secured when every bit of every device row of the array reads '1',
// and, where the form reads it (ChecksWholeChip), every bit of the
// architecture (macrocell) row.  A chip whose array and architecture are
// all '1' reads alike either way.  (The first RowLength bits of each row
// alone were looked at: on a 22V10 or 22CV10 whose map leaves product terms
// 0-43 unprogrammed, a security cell that did not take passed "加密成功"
// and the auto counted the chip; and the 22V10's macrocell row was not
// looked at, so a map that programs the macrocells alone passed so too.)
bool PldForm::ReadsSecured() { return ArrayReadsOnes() && (!ChecksWholeChip() || AllOnes(ReadArchitecture())); }

void PldForm::AddOperationControls(const PldCaptions &c) {
  AddOperation("Read1", c.read, [this] { ReadRom(); });
  AddOperation("Write", c.write, [this] { WriteClick(); });
  AddOperation("Blank", c.blank, [this] { BlankClick(); });
  AddOperation("Erase", c.erase, [this] { EraseClick(); });
  AddOperation("Verify", c.verify, [this] { VerifyClick(); });
  AddOperation("Secrity", c.security, [this] { SecrityClick(); });
  // The write and the verify work on the fuse map: without its window the
  // frame refuses them before they run.  (A verify without it compared the
  // chip with whatever the buffer held, a HEX file's bytes after its load
  // freed the window, and could say "正确!"; the write made its contact
  // check on the socket first and then refused in its own box.)  The write
  // keeps its own words.
  DeclareDataOperations({"Verify"}, DataWindow::FuseMap);
  DeclareDataOperations({"Write"}, DataWindow::FuseMap, Texts().needJedec);
  if (c.exitButton) AddExitButton(T("退 出", "Exit"));
  AddGroupBox("GroupBox1", c.group);
  AddCheckBox("CheckBox1", c.boxErase, c.ticked[0], "GroupBox1");
  AddCheckBox("CheckBox2", c.boxBlank, c.ticked[1], "GroupBox1");
  AddCheckBox("CheckBox3", c.boxWrite, c.ticked[2], "GroupBox1");
  AddCheckBox("CheckBox4", c.boxVerify, c.ticked[3], "GroupBox1");
  AddCheckBox("CheckBox5", c.boxSecurity, c.ticked[4], "GroupBox1");
  AutoSequence a;
  a.caption = c.run;
  a.steps = {{"CheckBox1", "Erase"},
             {"CheckBox2", "Blank"},
             {"CheckBox3", "Write"},
             {"CheckBox4", "Verify"},
             {"CheckBox5", "Secrity"}};
  a.repeatForMassProduction = false;
  SetAutoSequence(a, "GroupBox1");
}

void PldForm::RunAutoSequence() {
  if (Checked("CheckBox3") && !WindowExists()) {
    Refuse(AutoNeedFileText());
    return;
  }
  ErrorFlag = 0;
  // A map the write step would refuse ends the run before its first step:
  // the erase ahead of the write cleared the chip for a map never written.
  if (Checked("CheckBox3") && Row()) {
    const std::string problem = MapProblem();
    if (!problem.empty()) {
      Fail(problem);
      return;
    }
  }
  for (const auto &s : GetAutoSequence().steps) {
    if (PassFailed()) break;
    if (!Checked(s.checkBox)) continue;
    if (s.checkBox == "CheckBox2" && BlankUnlessErase() && Checked("CheckBox1")) continue;
    RunStep(s.operation);
  }
  EndPass(Texts().autoDone);
}

void PldForm::QueueWaitMs(int ms) {
  for (; ms >= 100; ms -= 100) PutCommand1(CmdWait100ms);
  for (; ms > 0; ms -= 10) PutCommand1(CmdWait10ms);
}

std::string PldForm::AutoNeedFileText() const { return kNeedFileText; }

void Pld22v10Frame::SetupDevice() {
  PldForm::SetupDevice();
  if (Row()) SetTypeText(SelectedDeviceName);
}

}  // namespace kiv
