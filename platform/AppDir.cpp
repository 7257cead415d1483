#include "platform/AppDir.h"

#include "platform/Edition.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

#ifndef KIVDEX_INSTALL_DATADIR
#define KIVDEX_INSTALL_DATADIR "/usr/local/share/kivdex"
#endif
// The installed data folder seen from the folder of the installed executables.
#ifndef KIVDEX_DATADIR_FROM_BINDIR
#define KIVDEX_DATADIR_FROM_BINDIR "../share/kivdex"
#endif

namespace fs = std::filesystem;

namespace kiv {
namespace {
std::mutex g_mutex;
std::string g_override;
std::string g_exe;

std::string WithSlash(std::string s) {
  if (!s.empty() && s.back() != '/') s += '/';
  return s;
}

// The data is beside the executable when one of the marker entries is there.
bool HasData(const fs::path &dir) {
  std::error_code ec;
  for (const char *marker : {"BLib", "BLib2", "device4150.lst", "kivdex-data"}) {
    if (fs::exists(dir / marker, ec)) return true;
  }
  return false;
}
}  // namespace

void SetAppDir(const std::string &dir) {
  std::lock_guard lock(g_mutex);
  g_override = dir;
}

void SetExecutablePath(const std::string &path) {
  std::lock_guard lock(g_mutex);
  g_exe = path;
}

std::string AppDir() {
  {
    std::lock_guard lock(g_mutex);
    if (!g_override.empty()) return WithSlash(g_override);
  }
  if (const char *home = std::getenv("KIVDEX_HOME"); home && *home) return WithSlash(home);
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) {
    std::lock_guard lock(g_mutex);
    exe = g_exe;
  }
  // A relative name would make the current folder the program folder.
  if (exe.is_absolute()) {
    const fs::path bin = exe.parent_path();
    if (HasData(bin)) return WithSlash(bin.string());
    // Installed: <prefix>/bin/kivdex with its data in <prefix>/share/kivdex,
    // wherever the prefix was put.
    const fs::path installed = (bin / KIVDEX_DATADIR_FROM_BINDIR).lexically_normal();
    if (HasData(installed)) return WithSlash(installed.string());
  }
  return WithSlash(KIVDEX_INSTALL_DATADIR);
}

namespace {
// The base folder from an XDG variable, else HOME plus fallback.  Only
// absolute names count (a relative one would depend on the current folder);
// without either there is none, never a shared temporary folder.
fs::path UserBase(const char *xdgVariable, const char *fallback) {
  if (const char *x = std::getenv(xdgVariable); x && *x == '/') return fs::path(x);
  if (const char *h = std::getenv("HOME"); h && *h == '/') return fs::path(h) / fallback;
  return {};
}
}  // namespace

bool HasHomeFolder() { return !UserBase("XDG_CONFIG_HOME", ".config").empty(); }

std::string NoHomeFolderText() {
  return T("没有主目录(HOME 未设置): 设置只保存在内存中, 退出后不保留; 位流文件只在程序目录中查找。",
           "No home folder (HOME is not set): the settings are kept in memory only and are lost at exit; "
           "bitstreams are looked for in the program folder only.");
}

std::string UserDataDir() {
  const fs::path base = UserBase("XDG_DATA_HOME", ".local/share");
  if (base.empty()) return {};
  return WithSlash((base / "kivdex").string());
}

std::string ConfigDir() {
  const fs::path base = UserBase("XDG_CONFIG_HOME", ".config");
  if (base.empty()) return {};
  // The editions keep their settings apart: each starts on its own last device.
  fs::path dir = base / (IsEnglish() ? "kivdex-en" : "kivdex");
  std::error_code ec;
  fs::create_directories(dir, ec);
  return WithSlash(dir.string());
}

}  // namespace kiv
