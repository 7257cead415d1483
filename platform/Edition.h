// Which language edition this process is: Kivdex (Chinese texts, 16 MB buffer)
// or KivdexEn (English texts, 8 MB buffer, without the Chinese-only forms).
// The executables set it once in main() from their compile definition; every
// library reads it at run time, so one build of the libraries serves both.
#pragma once

#include <string>

namespace kiv {

enum class Edition { Chinese, English };

Edition CurrentEdition();
void SetEdition(Edition e);
inline bool IsEnglish() { return CurrentEdition() == Edition::English; }

// The text of the running edition: T("读设备出错!", "Read error!").
inline const char *T(const char *chinese, const char *english) {
  return IsEnglish() ? english : chinese;
}

}  // namespace kiv
