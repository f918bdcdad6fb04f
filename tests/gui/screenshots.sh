#!/usr/bin/env bash
# Pictures of every window and dialog as a Slovak user sees them, under Xvfb at 96 and at
# 144 DPI: the text-fit test saves each window it checks. Usage:
#   tests/gui/screenshots.sh OUTPUT_DIR [BUILD_DIR]
set -euo pipefail
out=${1:?usage: screenshots.sh OUTPUT_DIR [BUILD_DIR]}
build=${2:-$(dirname "$0")/../../build}
mkdir -p "$out"
for dpi in 96 144; do
  LC_ALL=sk_SK.UTF-8 QT_QPA_PLATFORM=xcb QT_FONT_DPI=$dpi ORVENA_SCREENSHOT_DIR=$(realpath "$out") \
    xvfb-run -a -s "-screen 0 1280x768x24" "$build/tests/gui/gui_window_text_fit_test"
done
