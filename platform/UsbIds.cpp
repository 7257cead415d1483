#include "platform/UsbIds.h"

#include <cstdlib>

#include "platform/AppDir.h"
#include "platform/Edition.h"
#include "platform/FileIo.h"

namespace kiv {
namespace {

// The file is one short line and a few comments.
constexpr uint64_t kMaxUsbIdsFile = 64 * 1024;

std::optional<uint16_t> ParseHex16(std::string_view s) {
  if (s.empty() || s.size() > 4) return std::nullopt;
  unsigned v = 0;
  for (char c : s) {
    v <<= 4;
    if (c >= '0' && c <= '9') v |= static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') v |= static_cast<unsigned>(c - 'A' + 10);
    else return std::nullopt;
  }
  return static_cast<uint16_t>(v);
}

std::string_view Trim(std::string_view s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

}  // namespace

std::optional<UsbIds> ParseUsbIds(std::string_view text) {
  const std::string_view t = Trim(text);
  const auto colon = t.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto v = ParseHex16(t.substr(0, colon));
  auto p = ParseHex16(t.substr(colon + 1));
  if (!v || !p) return std::nullopt;
  return UsbIds{*v, *p};
}

std::optional<UsbIds> ParseUsbIdsFile(std::string_view text) {
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    if (Trim(line).empty()) continue;
    return ParseUsbIds(line);
  }
  return std::nullopt;
}

std::optional<UsbIds> ReadUsbIdsFile(const std::string &path, std::string *error) {
  std::string text;
  const IoStatus st = ReadRegularFile(path, text, kMaxUsbIdsFile);
  if (!st.Ok() && st.fault != IoStatus::Fault::TooBig) {
    if (error) {
      *error = T("找不到编程器的 USB 标识文件：", "The programmer's USB id file is missing: ") + path +
               " (" + IoReasonText(st) + ")";
    }
    return std::nullopt;
  }
  if (st.Ok()) {
    if (auto ids = ParseUsbIdsFile(text)) return ids;
  }
  if (error) {
    *error = T("USB 标识文件格式错误（应为 vvvv:pppp）：", "The USB id file is not in the form vvvv:pppp: ") + path;
  }
  return std::nullopt;
}

std::optional<UsbIds> ConfiguredUsbIds(std::string *error) {
  if (const char *env = std::getenv("KIVDEX_USB_IDS"); env && *env) {
    if (auto ids = ParseUsbIds(env)) return ids;
    if (error) *error = T("KIVDEX_USB_IDS 应为 vvvv:pppp（十六进制）。", "KIVDEX_USB_IDS must be vvvv:pppp (hexadecimal).");
    return std::nullopt;
  }
  return ReadUsbIdsFile(AppDir() + "usb-ids.conf", error);
}

}  // namespace kiv
