// TSPI51phi1 (window "P89v51rx", key "SPI_P51", Chinese edition): the
// P89C51RX2 parts through their serial boot loader on the UART design
// "rs232phi51.bit".  Every operation opens the link (supplies, the reset
// lines that start the boot loader, the "U" synchronisation) and speaks the
// boot loader's Intel HEX records: display records read, data records
// write, miscellaneous writes erase, configure and lock, miscellaneous reads
// give the identification and the configuration.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devices/mcu-8051/Frame8051.h"
#include "devices/mcu-8051/IspRecords.h"

namespace kiv {

class TSPI51phi1 : public Mcu8051Form {
 public:
  TSPI51phi1();
  static std::vector<T51Row> DeviceTable();
  // A device line's fault ("" when the form can run it): its size.
  static std::string LineFault(const std::string &params);
  std::string LineValueFault() const override;
  const std::vector<T51Row> &Table() const override { return table_; }

  void SetupDevice() override;

  // The ISP link.
  static void SendIspByte(uint8_t b);
  // Queues the characters of text (at most 128); FlushCommands when `flush`.
  static void SendIspText(const std::string &text, bool flush = true);
  // Queues CmdUartRead n and reads the 64-byte reply into buf.
  static void ReadIspBytes(uint8_t *buf, int n);
  // Opens the link; false after the fourth failed synchronisation ("ISP 不能
  // 通讯!" in a message box, ErrorFlag := 1).
  bool OpenIspLink();
  bool ContactsThenLink();

  // The size "len=" gave (the loops' exclusive bound).
  int Bound() const { return bound_; }
  // The identification answer: manufacturer and device byte.
  const std::vector<uint8_t> &IdAnswer() const { return idAnswer_; }

 private:
  // One record and its answer; false after the message and ErrorFlag.
  bool Exchange(const std::string &record, IspAnswerKind kind, std::vector<uint8_t> *bytes = nullptr,
                size_t displayBytes = 0, bool waitLong = false);
  // Records in batches, their answers read with one IN transfer each.
  struct Pending {
    std::string record;
    IspAnswerKind kind;
    size_t displayBytes;
  };
  bool ExchangeBatch(const std::vector<Pending> &records, std::vector<std::vector<uint8_t>> *bytes);
  bool PrepareChip();
  bool Start(const std::string &message, bool signature = false);
  enum class Scan { Read, Blank, Verify };
  void ScanChip(Scan scan);
  void ReadRom() { ScanChip(Scan::Read); }
  void BlankClick() { ScanChip(Scan::Blank); }
  void VerifyClick() { ScanChip(Scan::Verify); }
  void WriteClick();
  void EraseClick();
  void SecrityClick();
  void ConfigClick();
  void Button2Click();
  bool ReadIdentification();
  void IDClick();
  bool CheckSignatureIsp();
  void Button7Click();
  void Button8Click();
  void ShowAnswerText(const uint8_t *reply, int n);

  std::vector<T51Row> table_;
  int bound_ = 0;
  std::string refusal_;
  std::vector<uint8_t> idAnswer_;
};

extern TSPI51phi1 *SPI51phi1;

}  // namespace kiv
