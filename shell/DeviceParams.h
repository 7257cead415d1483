// The parameter string of a device line ("P27 3 #20 0d vcc=5000 adp=RLX"):
// the algorithm key, the variant, the expected signature and the "key=number"
// parameters, as the dispatcher and the forms read them.  Pure (the fuzz
// build takes it alone): a device list or a settings file can hold anything.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kiv {

// A parameter string split as the dispatcher splits it.
struct DeviceParamsParts {
  bool hasBlank = false;  // without a blank nothing opens
  std::string key;        // text before the first blank
  int variant = 0;        // decimal value after it
  uint8_t id[4] = {0, 0, 0, 0};  // pairs 1, 4, 7 and 10 characters after "#"
};
DeviceParamsParts ParseDeviceParams(std::string_view params);

// The decimal number after key in params (GetParam on any parameter string).
int GetParamIn(std::string_view params, std::string_view key);

// The adapter label of a device: the text after "adp=" in params, else the
// adapter that the package words of title call for, else empty.
std::string AdapterLabelFor(std::string_view params, std::string_view title);

// The decimal value atol reads at the start of s: leading white space, a
// sign, digits; 0 when there are none.  Clamped to the range of int.
int DecimalValue(const char *s);

}  // namespace kiv
