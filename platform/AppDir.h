// Where the program's data and the user's settings live.
//
// AppDir (the program folder: device lists, BLib, BLib2, Place, Place2, vector
// libraries, help) is found in this order: $KIVDEX_HOME; the executable's own
// folder when the data is beside it (build tree, portable copy); the installed
// data folder, <prefix>/share/kivdex, found from the executable's place in
// <prefix>/bin, else the prefix the program was built for.  Never the current
// working directory.  Settings files live in $XDG_CONFIG_HOME/kivdex (by
// default ~/.config/kivdex), since an installed program folder is not writable;
// the English edition's in $XDG_CONFIG_HOME/kivdex-en.
#pragma once

#include <string>

namespace kiv {

// The program folder with a trailing '/'.
std::string AppDir();
// Overrides the search (tests); empty restores it.
void SetAppDir(const std::string &dir);
// Called once by main() with argv[0] so the executable's folder can be tried.
void SetExecutablePath(const std::string &path);

// The per-user data folder with a trailing '/': $XDG_DATA_HOME/kivdex (by
// default ~/.local/share/kivdex).  The user's own copies of the programmer's
// bitstreams go in its BLib and BLib2, since the installed program folder needs
// root to write.  Not created here.  Empty without a home folder.
std::string UserDataDir();

// The per-user configuration folder with a trailing '/', created on demand.
// Empty without a home folder: the settings then stay in memory, never in a
// shared temporary folder where another user could plant or read them.
std::string ConfigDir();

// False when neither XDG_CONFIG_HOME nor HOME names an absolute folder.
bool HasHomeFolder();
// What the program tells the user then.
std::string NoHomeFolderText();

}  // namespace kiv
