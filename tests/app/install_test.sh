#!/usr/bin/env bash
# Installs the build under a fresh prefix given only at install time, as a
# packager does with `cmake --install BUILD --prefix DIR`, and checks what a
# desktop and a package need: a desktop entry and AppStream metadata that
# validate and name DIR (no other prefix), manual pages that format without
# a warning, and a window, started as the entry starts it on a virtual X
# display, whose class is the entry's StartupWMClass.
set -euo pipefail
build=$1
root=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
  wait 2> /dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT
# A blank and a dollar sign, the characters the entry must quote or escape.
prefix="$root/my \$prefix"

cmake --install "$build" --prefix "$prefix" > /dev/null

fail() { echo "install: $*" >&2; exit 1; }

entry="$prefix/share/applications/org.quorvane.quorvane.desktop"
[[ -f $entry ]] || fail "no desktop entry"
desktop-file-validate "$entry" || fail "desktop entry does not validate"
grep -qxF "TryExec=$prefix/bin/quorvane" "$entry" || fail "TryExec does not name $prefix"
grep -qxF "Exec=\"$root/my \\\\\$prefix/bin/quorvane\"" "$entry" || fail "Exec does not name $prefix"
grep -qxF "Path=$prefix/share/quorvane/samples" "$entry" || fail "Path does not name $prefix"
grep -q "/usr/local" "$entry" && fail "desktop entry names /usr/local"
[[ -x $prefix/bin/quorvane ]] || fail "no program"
[[ -f $prefix/share/quorvane/samples/texture_a.jpg && -f $prefix/share/quorvane/samples/texture_b.jpg ]] ||
  fail "no sample textures where the entry starts the program"
[[ -f $prefix/share/icons/hicolor/scalable/apps/quorvane.svg ]] || fail "no icon"

# The class of the window (WM_CLASS) ties it to the entry in a dock.
class=$(sed -n 's/^StartupWMClass=//p' "$entry")
[[ -n $class ]] || fail "the desktop entry names no StartupWMClass"
Xvfb -displayfd 3 -screen 0 800x700x24 -nolisten tcp 3> "$root/display" 2> /dev/null &
pids+=($!)
for _ in $(seq 100); do [[ -s $root/display ]] && break; sleep 0.1; done
[[ -s $root/display ]] || fail "the virtual X display did not start"
display=":$(head -n 1 "$root/display")"
(cd "$prefix/share/quorvane/samples" &&
  exec env -i PATH="$PATH" HOME="$root" DISPLAY="$display" QT_QPA_PLATFORM=xcb \
    "$prefix/bin/quorvane" > "$root/window.log" 2>&1) &
pids+=($!)
window=
for _ in $(seq 300); do
  window=$(xwininfo -display "$display" -root -tree 2> /dev/null | awk '/"Quorvane": \(/ {print $1; exit}')
  [[ -n $window ]] && break
  sleep 0.1
done
[[ -n $window ]] || fail "the window did not open: $(cat "$root/window.log")"
wm_class=$(xprop -display "$display" -id "$window" WM_CLASS)
[[ $wm_class == "WM_CLASS(STRING) = \"$class\", \"$class\"" ]] ||
  fail "the window's class is not the entry's StartupWMClass $class: $wm_class"

metainfo="$prefix/share/metainfo/org.quorvane.quorvane.metainfo.xml"
[[ -f $metainfo ]] || fail "no AppStream metainfo"
# Successful validation still lists pedantic remarks; there must be none.
report=$(appstreamcli validate --pedantic --no-net --no-color "$metainfo") ||
  fail "metainfo does not validate: $report"
[[ $report == *"Validation was successful." ]] && [[ $(wc -l <<< "$report") -eq 1 ]] ||
  fail "metainfo has remarks: $report"
grep -qF "<launchable type=\"desktop-id\">org.quorvane.quorvane.desktop</launchable>" "$metainfo" ||
  fail "metainfo does not launch the installed desktop entry"

[[ -f $prefix/share/man/man1/quorvane.1 ]] || fail "no manual page quorvane.1"
for page in "$prefix"/share/man/man1/*.1; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 > /dev/null)
  [[ -z $warnings ]] || fail "$(basename "$page"): $warnings"
done
echo "install: entry, metainfo, manual pages and window class under $prefix are valid"
