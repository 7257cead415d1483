// The form's side files: read when the form is created, written when it
// closes, each only over a file of its own kind.
#include "devices/common/DeviceForm.h"

#include <filesystem>

#include "platform/Edition.h"
#include "platform/FileIo.h"
#include "platform/MessageService.h"
#include "shell/Globals.h"

namespace kiv {

void DeviceForm::AddSideFile(SideFileSpec spec) {
  if (spec.load) {
    if (auto path = SideFilePath(Shell().BufferFileName(), spec.extension)) {
      if (auto content = ReadSideFile(*path, spec.mode)) {
        if (!spec.tagged) {
          spec.load(*content);
        } else if (const SideKindSplit file = SplitSideKind(*content); file.kind) {
          // Another form's file of the same name is not this form's shape.
          if (*file.kind == FormClass()) spec.load(file.content);
        } else if (spec.untagged < 0 || size_t(spec.untagged) == file.content.size()) {
          spec.load(file.content);
        }
      }
    }
  }
  sideFiles_.push_back(std::move(spec));
}

bool DeviceForm::SaveSideFiles() {
  bool ok = true;
  for (const SideFileSpec &f : sideFiles_) {
    if (!f.save) continue;
    const auto path = SideFilePath(Shell().BufferFileName(), f.extension);
    if (path && f.replaceOnlyOfSize) {
      std::error_code ec;
      const bool exists = std::filesystem::exists(*path, ec);
      bool mine = !exists;
      if (exists && std::filesystem::is_regular_file(*path, ec) && !ec) {
        const auto old = ReadSideFile(*path, f.mode);
        const SideKindSplit split = old ? SplitSideKind(*old) : SideKindSplit{};
        mine = old && (split.kind ? f.tagged && *split.kind == FormClass()
                                  : old->size() == f.replaceOnlyOfSize);
      }
      if (!mine) {
        ok = false;
        continue;
      }
    }
    if (!path) {
      ok = false;
      // The data file itself carries the side file's extension: its
      // settings are not saved, and the user hears why.
      if (SideFileIsDataFile(Shell().BufferFileName(), f.extension)) {
        const auto [chinese, english] = SideFileIsDataFileText(Shell().BufferFileName(), f.extension);
        ShowMessageBox(T(chinese.c_str(), english.c_str()));
      }
      continue;
    }
    // The form's choices would be lost without a word: say which file and why.
    const std::string content = f.tagged ? WithSideKind(f.save(), FormClass()) : f.save();
    if (const IoStatus st = WriteSideFile(*path, content, f.mode); !st.Ok()) {
      ok = false;
      ShowMessageBox(std::string(T("不能保存文件:\n", "Can not save the file:\n")) + path->string() + "\n" +
                     IoReasonText(st));
    }
  }
  return ok;
}

}  // namespace kiv
