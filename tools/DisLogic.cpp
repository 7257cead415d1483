#include "tools/DisLogic.h"

#include <algorithm>
#include <span>

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/FileFormats.h"
#include "shell/Globals.h"
#include "shell/Operation.h"

namespace kiv {

TDisLogic1 *DisLogic1 = nullptr;
std::function<std::string()> TDisLogic1::AskSaveName;

int AnalyzerInputCount = 20;
int AnalyzerRecordedInputs = 0;
uint32_t AnalyzerLastVector = 0xFFFFF;
uint8_t AnalyzerPolarity = 0;
const uint8_t OutputPinMasks[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
std::vector<logic::ProductTerm> ProductTerms;
int ProductTermCount = 0;

TDisLogic1::TDisLogic1() : DeviceForm("TDisLogic1") {
  SetCaption("逻辑解析软件V2.0");
  SetMessageControl("Edit1");
  SetProgressControl("ProgressBar1");
  AddLog("RichEdit1");
  AddButton("BitBtn2", "清除窗口", [this] { BitBtn2Click(); });
  AddButton("Button3", "显示Data", [this] { Button3Click(); });
  AddGroupBox("GroupBox1", "采集");
  AddRadioGroup("RadioGroup2", "电压", {"5V", "3.3V", "2.5V"}, 1, "GroupBox1");
  AddRadioGroup("RadioGroup1", "最多Pin数目", {"1-20pin", "1-24pin"}, 0, "GroupBox1").onChange = [this] {
    OnPinClick();
  };
  AddOperation("Button1", "扫描+记录", [this] { Button1Click(); }, "GroupBox1");
  AddProgressBar("ProgressBar1", "GroupBox1");
  AddReadOnlyEdit("Edit1", "", "", "GroupBox1");
  AddGroupBox("GroupBox2", "逻辑综合");
  AddRadioGroup("RadioGroup3", "选择输出脚", {"P32", "P33", "P34", "P35", "P36", "P37", "P38", "P39"}, 7,
                "GroupBox2");
  AddButton("PosLogic", "正逻辑综合", [this] { PosLogicClick(); }, "GroupBox2");
  AddButton("NegLogic", "负逻辑综合", [this] { NegLogicClick(); }, "GroupBox2");
  AddButton("Button4", "保存为文件", [this] { Button4Click(); }, "GroupBox2");
  // Their work runs inside PosLogicClick and NegLogicClick.
  AddButton("Simple", "化  简", [this] { SimpleClick(); }).visible = false;
  AddButton("Abel", "逻辑综合", [this] { AbelClick(); }).visible = false;
  // The radio groups as the unit's settings left them (the form is created
  // once, the settings live as long as the program).
  SetItemIndex("RadioGroup1", AnalyzerInputCount == 24 ? 1 : 0);
}

void TDisLogic1::SetupAnalyzer() {
  LoadBitstream("dislogic1.bit");
  for (const char *line : {"Pin 1  至 24 连接器件的输入(最多24个)", "Pin 39 至 32 连接器件的逻辑输出(最多8个)",
                           "Pin 25 连接器件的地GND；", "Pin 40 连接器件的VCC (可由软件选择2.5V/3.3V/5V)",
                           "Pin 30 24MHZ(备用)"})
    AppendLine("RichEdit1", line);
}

void TDisLogic1::SetStartAddress(uint32_t address) {
  WriteFpgaRegister(RegAddress0, address & 0xFF);
  WriteFpgaRegister(RegAddress1, (address >> 8) & 0xFF);
  WriteFpgaRegister(RegAddress2, (address >> 16) & 0xFF);
}

void TDisLogic1::OnPinClick() {
  // 24 inputs fill the whole 16 MB buffer (there is no room in a smaller one).
  const bool all = ItemIndex("RadioGroup1") == 1 && DataBufferSize() > 0xFFFFFF;
  AnalyzerInputCount = all ? 24 : 20;
  AnalyzerLastVector = all ? 0xFFFFFF : 0xFFFFF;
}

void TDisLogic1::Button1Click() {
  // The recording fills the buffer: under the fuse-map window it became the
  // map, and a PLD form then wrote the recording into its chip ("结束").
  if (DataWindowExists(DataWindow::FuseMap)) {
    Refuse(T("熔丝图窗口打开着: 记录会改写熔丝图, 请先关闭它",
             "The fuse-map window is open: a recording would overwrite the fuse map; close it first"));
    return;
  }
  AppendLine("RichEdit1", "扫描+记录...");
  // The design of the recording, again: a device selected since the
  // analyser was opened loaded its own, which took the block reads for
  // commands it does not know (a table of its replies ended "OK").  The link
  // passes over a design that is already loaded.
  LoadBitstream("dislogic1.bit");
  const int volts[3] = {5000, 3300, 2500};
  const int item = ItemIndex("RadioGroup2");
  SetVcc(volts[item >= 0 && item < 3 ? item : 0]);
  Ep3->SelectGndPin(25);
  Ep3->SelectVccPin(kVccPin);
  if (!PowerOk()) return;
  PutCommand1(CmdWait100ms);
  SetProgressMax(static_cast<int>(AnalyzerLastVector));
  SetStartAddress(0);
  // The design goes on from vector to vector across blocks: several 8 KB
  // blocks go out and come back in one exchange.
  const uint32_t vectors = AnalyzerLastVector + 1;
  for (uint32_t a = 0; a < vectors;) {
    const uint32_t blocks = std::min<uint32_t>(kBlocksPerTransfer, (vectors - a) / kBlockBytes);
    for (uint32_t b = 0; b < blocks; ++b) PutCommand2(CmdReadBlocks, kBlockBytes / 64);
    const int want = static_cast<int>(blocks * kBlockBytes);
    const int got = FlushAndRead(DataBuffer + a, want);
    if (got != want) {
      // A short read is a failure: the table would hold a stale part (the
      // last recording's bytes, analysed as the chip's), so the user is told
      // where it ends (a vector number, hexadecimal as the "h" says).
      const std::string text = Format("读数据出错, 记录停止于 %xh!", a + static_cast<uint32_t>(std::max(got, 0)));
      AppendLine("RichEdit1", text);
      Fail(text);
      Shell().UpdateView();
      LetVccGo();
      return;
    }
    // The box and the bar show where the last block read began, as each
    // block's read leaves them.
    const uint32_t last = a + static_cast<uint32_t>(want) - kBlockBytes;
    SetText("Edit1", std::to_string(last / 1024));
    ShowProgress(static_cast<int>(last));
    a += static_cast<uint32_t>(want);
  }
  AnalyzerRecordedInputs = AnalyzerInputCount;
  AppendLine("RichEdit1", "OK");
  Shell().UpdateView();
  LetVccGo();
}

// The VCC switch and the pin driver under it go together: the selection
// drove socket pin 40 high before it closed the switch, and a driver left
// high when the switch opened put its 5 V on the board at the 3.3 V and
// 2.5 V settings once the supply level went back to 5000 mV (about 20 ms
// at each recording's end), and again when the next recording put the
// leads back.
void TDisLogic1::LetVccGo() { Ep3->ReleasePin(kVccPin); }

void TDisLogic1::SimpleClick() {
  ProductTerms.clear();
  ProductTermCount = 0;
  AppendLine("RichEdit1", "化简...");
  // The table holds the vectors of the count it was recorded with: "1-24pin"
  // chosen after a 20-input recording synthesised from 15 M vectors never
  // recorded (and "1-20pin" after a 24-input one from a part of the table).
  if (AnalyzerRecordedInputs != 0 && AnalyzerRecordedInputs != AnalyzerInputCount) {
    AppendLine("RichEdit1", Format(T("记录的是 %d 个输入的表: 请重新扫描+记录",
                                     "The table was recorded with %d inputs: record again"),
                                   AnalyzerRecordedInputs));
    return;
  }
  int item = ItemIndex("RadioGroup3");
  if (item < 0 || item > 7) item = 7;
  // An exact, irredundant cover of prime implicants (see LogicSynth.h: not
  // always the fewest terms), checked against every recorded vector.  The
  // scan that made a term of each active vector from the inputs whose single
  // change alters the output printed wrong equations (for a multiplexer
  // P1 * P2 + !P1 * P3 it added the terms P2 and P3), and with more than 64
  // terms it printed the first 65 as the equation.
  const logic::Synthesis s = logic::Synthesise(std::span<const uint8_t>(DataBuffer, AnalyzerLastVector + 1),
                                               AnalyzerInputCount, OutputPinMasks[item], AnalyzerPolarity);
  switch (s.status) {
    case logic::SynthStatus::Ok:
      ProductTerms = s.terms;
      ProductTermCount = static_cast<int>(s.terms.size());
      AppendLine("RichEdit1", std::to_string(ProductTermCount));
      break;
    case logic::SynthStatus::TooManyTerms:
      AppendLine("RichEdit1", "超项数");  // no equation is printed from a part of the terms
      break;
    case logic::SynthStatus::Constant:
      AppendLine("RichEdit1", "无效的逻辑!");
      break;
  }
}

void TDisLogic1::AbelClick() {
  if (ProductTermCount == 0) {
    AppendLine("RichEdit1", "不能综合!");
    return;
  }
  AppendLine("RichEdit1", "逻辑综合：");
  int item = ItemIndex("RadioGroup3");
  if (item < 0 || item > 7) item = 7;
  for (const std::string &line :
       logic::EquationLines(ProductTerms, 32 + item, AnalyzerPolarity != 0, AnalyzerInputCount))
    AppendLine("RichEdit1", line);
}

void TDisLogic1::Button3Click() {
  for (const logic::ProductTerm &t : ProductTerms) AppendLine("RichEdit1", Format("%08x,%08x", t.Value, t.Mask));
}

void TDisLogic1::BitBtn2Click() { ClearLines("RichEdit1"); }

void TDisLogic1::Synthesise(uint8_t polarity) {
  // A 24-input table takes a while: it runs as the program's one operation,
  // so that nothing records into the buffer meanwhile.
  const bool started = StartOperation([this, polarity] {
    AnalyzerPolarity = polarity;
    SimpleClick();
    AbelClick();
  });
  if (!started) ShowMessageBox(BusyText());
}

void TDisLogic1::PosLogicClick() { Synthesise(0); }
void TDisLogic1::NegLogicClick() { Synthesise(0xFF); }

void TDisLogic1::Button4Click() {
  const std::string name = AskSaveName ? AskSaveName() : std::string();
  if (name.empty()) return;
  std::string text;
  for (const std::string &line : Lines("RichEdit1")) text += line + "\r\n";
  const FileStatus st = WriteWholeFile(name, text);
  // A save that failed says so (it said nothing, and the user took the
  // equations for saved).
  if (!st.Ok()) ShowMessageBox(std::string(T("写文件出错: ", "Cannot write the file: ")) + name + "\n" + IoReasonText(st.io));
}

}  // namespace kiv
