#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running the engine need,
# and only those that are missing.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev zlib1g-dev libpng-dev libjpeg62-turbo-dev libvorbis-dev libfreetype-dev
  libfontconfig-dev fontconfig fonts-ipafont-gothic fonts-ipafont-mincho xvfb xauth xdotool imagemagick libpixman-1-dev libx11-dev libxext-dev libxtst-dev
  xfonts-base  # the X core fonts: SDL's message boxes on X11 cannot open without one
  libgtk-3-dev libglib2.0-dev  # dialogs and the tray item
  dbus-daemon  # dbus-run-session: the tray item's test runs on a private session bus
  dbus-x11     # dbus-launch: the tests check that no session bus is started through the X display
  xdg-utils    # xdg-open: the engine opens files and addresses with the desktop's programs
  x11-utils    # xprop: the dialog typing test reads the Japanese title of the comment dialog
  x11-xserver-utils  # xset: the tests' displays repeat no key, also once a window manager switched repeating on
  openbox      # a window manager on the tests' virtual displays: frames, maximise, full screen, minimise
  xfwm4 icewm  # the window tests run under these desktops' managers too; xfwm4 keeps its settings on a session bus
  metacity     # and under this one, whose focus-stealing prevention many desktops share: boxes and the keyboard
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev  # FFmpeg: movies, the test movie writer
  liblua5.4-dev  # Lua: only the script loop benchmark links it, for comparison
  pulseaudio pulseaudio-utils ffmpeg  # only the opt-in movie sound test: a private sound server, parec, and ffplay to compare with
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
