// A form's side files (".CON", ".c48", ...): read when the form is created,
// written when it closes.  Definitions: DeviceFormSideFiles.cpp; the files'
// names, kind tags and reading: SideFile.h.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "devices/common/SideFile.h"

namespace kiv {

// A side file of the form: `load` gets its content when the form is
// created (AddSideFile reads it at once: call it last in the constructor),
// `save` gives the content written when the form closes (OnClose, after
// the power-off).  Both are named from the buffer file of the moment.
struct SideFileSpec {
  std::string extension;  // ".CON", ".c48", ...
  SideFileMode mode = SideFileMode::Text;
  std::function<void(std::string_view)> load;
  std::function<std::string()> save;
  // Not 0: an existing file of another size is not the form's and is left
  // as it is (nothing written); a file with the form's kind tag is
  // replaced, one with another's is left.
  size_t replaceOnlyOfSize = 0;
  // The file ends with the form's kind tag (FormClass, SideFile.h) and a
  // file with another kind's tag is not read; false for files that name
  // their form in their content (".c48").
  bool tagged = true;
  // A file without the tag (written before it): -1 read whatever its
  // size, 0 never read, n read only when it holds n bytes (the shape this
  // form writes, where another form of the extension writes another).
  long untagged = -1;
};

}  // namespace kiv
