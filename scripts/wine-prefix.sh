# Sourced by scripts/test-windows and scripts/screenshots: the Wine prefix the
# Windows programs run in (WINEPREFIX, DISPLAY and the WINE* variables set by
# the caller).
#   kestrow_wine_prefix
# Boots the prefix's services with nothing of ours inherited (started by the
# first test program instead, they would hold its output pipe open and the
# test discovery would wait for them until it times out), then, once per
# prefix: DejaVu Sans for the fonts a fresh prefix lacks (Tahoma, which Qt
# takes for its message boxes and edits through "MS Shell Dlg"), and no crash
# dialog (a crashing program ends at once instead of waiting behind it).
kestrow_wine_prefix() {
  mkdir -p "$WINEPREFIX"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wine wineboot --init >/dev/null 2>&1 </dev/null
  else
    wine wineboot >/dev/null 2>&1 </dev/null
  fi
  if [ ! -f "$WINEPREFIX/kestrow-settings" ]; then
    local font
    for font in Tahoma "MS Shell Dlg" "MS Shell Dlg 2" "Segoe UI"; do
      wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
        /v "$font" /d "DejaVu Sans" /f >/dev/null 2>&1 </dev/null
    done
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
      >/dev/null 2>&1 </dev/null
    touch "$WINEPREFIX/kestrow-settings"
  fi
}

# kestrow_xvfb: starts Xvfb on a free display, exports DISPLAY and sets
# xvfb_pid (the caller ends it). -noreset: a server that resets when its last
# client leaves would also put the pointer back in the middle.
kestrow_xvfb() {
  local display_file
  display_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$display_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 300); do
    [ -s "$display_file" ] && break
    sleep 0.1
  done
  if [ ! -s "$display_file" ]; then
    echo "Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=":$(head -n1 "$display_file")"
  rm -f "$display_file"
  # The pointer starts in the middle of the screen, where windows show: a
  # window mapped under it gets a real mouse move amid the tests' own. Into
  # the bottom right corner with it (libX11 through ctypes: no tool needed).
  python3 - <<'PY'
import ctypes
x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XWarpPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                             ctypes.c_int, ctypes.c_uint, ctypes.c_uint, ctypes.c_int,
                             ctypes.c_int]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
display = x11.XOpenDisplay(None)
if display:
    x11.XWarpPointer(display, 0, x11.XDefaultRootWindow(display), 0, 0, 0, 0, 1279, 1023)
    x11.XSync(display, 0)
    x11.XCloseDisplay(display)
PY
}
