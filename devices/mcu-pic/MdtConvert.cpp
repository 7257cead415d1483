#include "devices/mcu-pic/MdtConvert.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "devices/common/DeviceForm.h"
#include "platform/AppDir.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "platform/Process.h"
#include "shell/Globals.h"

namespace kiv {

namespace fs = std::filesystem;

namespace {

// The settings' folder, else $KIVDEX_MDT_CONVERTERS, else the program folder.
std::string ConverterPath(const char *name) {
  std::string folder = MdtConverters().folder;
  if (folder.empty()) {
    const char *env = std::getenv("KIVDEX_MDT_CONVERTERS");
    folder = env && *env ? env : AppDir();
  }
  return (fs::path(folder) / name).string();
}

ProcessOptions Options() {
  ProcessOptions o;
  o.timeout = MdtConverters().timeout;
  return o;
}

// Why a converter run failed ("" when it ran to exit status 0).  The
// Chinese edition's box says it in Chinese (it ended in the system's English
// text, "No such file or directory").
std::string RunFailure(const ProcessResult &r) {
  if (!r.Started()) return IsEnglish() ? r.error : std::string("转换程序不能启动");
  if (r.TimedOut()) return T("转换程序超时", "The converter timed out");
  if (!r.Ok()) return Format(T("转换程序返回 %d", "The converter returned %d"), r.exitCode);
  return "";
}

void ConversionFailed(const std::string &why) {
  std::string text = T("文件转换失败，不能生成.BIN文件!", "Failured!");
  if (!why.empty()) text += "\n" + why;
  ShowMessageBox(text);
}

// A name in the folder of `next` that is an 8.3 name (the Chinese
// edition's converters take no other) and not the user's: "KV" and six hex
// digits of the process id, with `ext`.
fs::path ShortTempName(const fs::path &next, const char *ext) {
  fs::path temp = next;
  temp.replace_filename(Format("KV%06X.%s", static_cast<unsigned>(::getpid()) & 0xFFFFFFu, ext));
  return temp;
}

// HEX8MOBJ on the file name without its extension: the ".OBJ" next to it.
// An ".OBJ" there already waits under a temporary name: a run that exits 0
// without writing one fails (the earlier conversion's ".OBJ" was converted,
// loaded with the success message and programmed), and the old file comes
// back whenever no new one was written.
bool RunHexToObj(const fs::path &hex, const fs::path &obj) {
  fs::path base = hex;
  base.replace_extension();
  std::error_code ec;
  const fs::path old = ShortTempName(obj, "OLD");
  fs::remove(old, ec);
  const bool hadOld = fs::exists(obj, ec) && !ec;
  if (hadOld) {
    fs::rename(obj, old, ec);
    if (ec) {
      ConversionFailed(T("不能移开旧的.OBJ文件", "Cannot move the old .OBJ file aside: ") +
                       (IsEnglish() ? ec.message() : std::string()));
      return false;
    }
  }
  const ProcessResult r = RunProgram(ConverterPath("HEX8MOBJ.exe"), {base.string()}, Options());
  std::string why = RunFailure(r);
  if (why.empty() && !fs::is_regular_file(obj, ec)) why = T("转换程序没有生成.OBJ文件", "The converter wrote no .OBJ file");
  if (hadOld) {
    if (why.empty()) {
      fs::remove(old, ec);
    } else {
      fs::remove(obj, ec);
      fs::rename(old, obj, ec);
    }
  }
  if (why.empty()) return true;
  ConversionFailed(why);
  return false;
}

// CP2MDT from the ".OBJ" into a temporary file (an 8.3 name: the Chinese
// edition's converter takes no other), which becomes the ".BIN" only when
// the run succeeded and the image fits the chip.
bool RunObjToBin(const fs::path &obj, const fs::path &bin, uint32_t chipBytes) {
  const fs::path temp = ShortTempName(bin, "TMP");
  std::error_code ec;
  fs::remove(temp, ec);
  const ProcessResult r = RunProgram(ConverterPath("CP2MDT.exe"), {obj.string(), temp.string()}, Options());
  std::string why = RunFailure(r);
  if (why.empty()) {
    const uintmax_t size = fs::file_size(temp, ec);
    if (ec)
      why = T("转换程序没有生成文件", "The converter wrote no file");
    else if (size == 0 || size % 2 || size > chipBytes)
      why = Format(T(".BIN 文件长度 %u 不对 (芯片 %u 字节)", "The .BIN file has %u bytes (the chip takes %u)"),
                   static_cast<unsigned>(size), static_cast<unsigned>(chipBytes));
  }
  if (why.empty()) {
    fs::rename(temp, bin, ec);
    if (ec) why = T("不能替换.BIN文件", "Cannot replace the .BIN file: ") + (IsEnglish() ? ec.message() : std::string());
  }
  if (!why.empty()) {
    fs::remove(temp, ec);
    ConversionFailed(why);
    return false;
  }
  ShowMessageBox(T("已经转换成.BIN文件，装载到文件缓冲区", "OK!"));
  return true;
}

bool Ask(const char *ext) {
  const std::string zh = std::string("“*") + ext + "”文件不能直接烧写!\n\n将“*.HEX”文件转换为MICON的二进制文件“.BIN”？";
  const std::string en = std::string("Change *") + ext + " to *.BIN of MICON?";
  return AskQuestion(T(zh.c_str(), en.c_str()), Buttons::YesNo) == Answer::Yes;
}

}  // namespace

MdtConverterSettings &MdtConverters() {
  static MdtConverterSettings s;
  return s;
}

bool IsShortName(const std::string &c) {
  if (c.empty() || c == "." || c == "..") return true;
  const size_t dot = c.find('.');
  if (dot != std::string::npos && c.find('.', dot + 1) != std::string::npos) return false;
  const std::string stem = c.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : c.substr(dot + 1);
  if (stem.empty() || stem.size() > 8 || ext.size() > 3) return false;
  for (unsigned char ch : c)
    if (ch < 0x21 || ch >= 0x7F || std::string_view("\"*+,/:;<=>?[\\]|").find(char(ch)) != std::string_view::npos)
      return false;
  return true;
}

int CheckShortPath(const std::string &path) {
  for (const fs::path &part : fs::path(path)) {
    if (part == part.root_name() || part == part.root_directory()) continue;
    if (!IsShortName(part.string())) {
      ShowMessageBox(path +
                     "\n不能包含长文件名或者路径名!!!\n必须符合8.3格式。\n(文件名/文件夹不能超过8字节，\n扩展名不能超过3字节！)");
      return 1;
    }
  }
  return 0;
}

int ConvertSourceFile(bool marked, uint32_t chipBytes) {
  const fs::path file = Shell().BufferFileName();
  const std::string ext = file.extension().string();
  if (ext == ".BIN" || marked) return 1;
  if (ext != ".OBJ" && ext != ".HEX") return 0;
  if (!Ask(ext.c_str())) return 0;
  if (!IsEnglish() && CheckShortPath(file.string())) return 0;
  fs::path obj = file;
  obj.replace_extension(".OBJ");
  fs::path bin = file;
  bin.replace_extension(".BIN");
  if (ext == ".HEX" && !RunHexToObj(file, obj)) return 0;
  if (!RunObjToBin(obj, bin, chipBytes)) return 0;
  Shell().SetBufferFileName(bin.string());
  Shell().LoadBinFile(0, 0);
  return 0;
}

}  // namespace kiv
