#!/usr/bin/env bash
# Installs the build under a fresh prefix given only at install time, as a
# packager does with `cmake --install BUILD --prefix DIR`, and checks what a
# desktop and a package need: a desktop entry and AppStream metadata that
# validate and name DIR (no other prefix), and manual pages that format
# without a warning.
set -euo pipefail
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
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
echo "install: entry, metainfo and manual pages under $prefix are valid"
