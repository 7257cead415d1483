#!/bin/sh
# Installs what is needed, builds Kivdex and starts it.
#   scripts/run.sh          the Chinese edition (kivdex)
#   scripts/run.sh en       the English edition (kivdex-en)
# KIVDEX_SIMULATE=4590 (or another model) starts it against the simulated programmer.
set -e
cd "$(dirname "$0")/.."
sh scripts/deps.sh
# The Chinese texts need a CJK font on the desktop, and Qt's own dialogs
# their Chinese translations.
for p in fonts-wqy-microhei qt6-translations-l10n; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    if [ "$(id -u)" = "0" ]; then SUDO=""; else SUDO="sudo"; fi
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "$p"
  fi
done
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
if [ "$1" = "en" ]; then exec build/app/kivdex-en; else exec build/app/kivdex; fi
