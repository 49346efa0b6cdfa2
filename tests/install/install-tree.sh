#!/usr/bin/env bash
# Installs the build into a prefix whose path holds spaces, checks what lands where, and runs
# the installed program: from its place, through a symbolic link after the whole prefix has
# moved, and with its data gone.
#
#   install-tree.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
build="$1"
source_dir="$2"
version="$3"
work="$(mktemp -d)"
source "$source_dir/tests/e2e/session.sh"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

prefix="$work/Program Files/Save As"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" ||
  fail "cmake --install failed: $(cat "$work/install.log")"

# ---- The installed tree: exactly these files -------------------------------------------------
data="share/save-as-orlix-pdf"
expected=(
  "bin/save-as-orlix-pdf"
  "bin/save-as-orlix-pdf-convert"
  "bin/save-as-orlix-pdf-read-pdf"
  "share/applications/save-as-orlix-pdf.desktop"
  "share/metainfo/com.orlix.SaveAsOrlixPDF.metainfo.xml"
  "lib/mime/packages/save-as-orlix-pdf"
  "share/icons/hicolor/scalable/apps/save-as-orlix-pdf.svg"
  "share/icons/hicolor/48x48/apps/save-as-orlix-pdf.png"
  "share/icons/hicolor/128x128/apps/save-as-orlix-pdf.png"
  "share/icons/hicolor/256x256/apps/save-as-orlix-pdf.png"
  # the print queue: CUPS's backend, the PPD, the session agent and the queue's set-up
  "lib/cups/backend/save-as-orlix-pdf"
  "share/ppd/save-as-orlix-pdf/save-as-orlix-pdf.ppd"
  "bin/save-as-orlix-pdf-agent"
  "$data/print/print-queue"
  "$data/print/save-as-orlix-pdf-agent.desktop"
  # the manual pages
  "share/man/man1/save-as-orlix-pdf.1.gz"
  "share/man/man1/save-as-orlix-pdf-convert.1.gz"
  "share/man/man1/save-as-orlix-pdf-read-pdf.1.gz"
  "share/man/man1/save-as-orlix-pdf-agent.1.gz"
)
for preset in "High Quality Print" "PDF-A-1b" "Smallest File Size" "Standard" "USPTO"; do
  expected+=("$data/$preset.xml")
  cmp -s "$source_dir/resources/presets/$preset.xml" "$prefix/$data/$preset.xml" ||
    fail "$data/$preset.xml is not resources/presets/$preset.xml"
done
for image in "$source_dir"/resources/images/*.png; do
  expected+=("$data/images/$(basename "$image")")
done
for ts in "$source_dir"/resources/translations/*.ts; do
  expected+=("$data/translations/$(basename "${ts%.ts}").qm")
done
[[ " ${expected[*]} " == *" $data/images/Light bulb.png "* ]] || fail "no light bulb image"
[[ " ${expected[*]} " == *" $data/translations/save-as-orlix-pdf_de.qm "* ]] ||
  fail "no German translation"

# CUPS starts a backend as root only when nobody else may run it.
[ "$(stat -c %a "$prefix/lib/cups/backend/save-as-orlix-pdf")" = 700 ] ||
  fail "the backend's mode is $(stat -c %a "$prefix/lib/cups/backend/save-as-orlix-pdf"), not 700"
desktop-file-validate "$prefix/$data/print/save-as-orlix-pdf-agent.desktop" ||
  fail "the agent's autostart entry is not valid"

(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort) >"$work/installed"
printf '%s\n' "${expected[@]}" | LC_ALL=C sort >"$work/expected"
diff -u "$work/expected" "$work/installed" >&2 || fail "the installed files differ (- expected, + installed)"
[ -x "$prefix/bin/save-as-orlix-pdf" ] || fail "the program is not executable"

# ---- Desktop integration -------------------------------------------------------------------
entry="$prefix/share/applications/save-as-orlix-pdf.desktop"
desktop-file-validate "$entry" || fail "the desktop entry is not valid"
grep -qx 'Exec=save-as-orlix-pdf %F' "$entry" || fail "the entry does not pass the files on"
grep -qx 'Icon=save-as-orlix-pdf' "$entry" || fail "the entry names another icon"
mime_types="$(sed -n 's/^MimeType=//p' "$entry")"
for type in application/pdf application/postscript; do
  [[ ";$mime_types" == *";$type;"* ]] || fail "the entry does not offer to open $type"
done
appstreamcli validate --no-net "$prefix/share/metainfo/com.orlix.SaveAsOrlixPDF.metainfo.xml" \
  >"$work/appstream.log" 2>&1 || fail "the metainfo is not valid: $(cat "$work/appstream.log")"

# ---- The command line ------------------------------------------------------------------------
program="$prefix/bin/save-as-orlix-pdf"
[ "$("$program" --version)" = "Save As Orlix PDF $version" ] || fail "--version says $("$program" --version)"
"$program" --help >"$work/help" || fail "--help failed"
head -n 1 "$work/help" | grep -q '^Usage: save-as-orlix-pdf ' || fail "--help says $(head -n 1 "$work/help")"
grep -q -- '--version' "$work/help" || fail "--help does not list --version"
status=0
"$program" --bogus >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 2 ] || fail "an unknown option ended with status $status"
[ ! -s "$work/out" ] || fail "an unknown option wrote to standard output"
grep -q 'unknown option --bogus' "$work/err" || fail "an unknown option says $(cat "$work/err")"
grep -q "Try 'save-as-orlix-pdf --help'" "$work/err" || fail "an unknown option gives no hint"

# ---- Running it: the window's title shows whether the data folder was found ------------------
# The German title can only come from the translation in the installed data folder. Whether
# the configured editor is installed here or not, a window of that title comes up: the dialog,
# or the alert that the editor is missing. Escape closes either and ends the program: with
# status 0 after the dialog, 1 after the alert.
start_display
document="$work/Report.ps"
printf '%%!PS-Adobe-3.0\n' >"$document"

run_until_window() { # TITLE PROGRAM
  fresh_home "$(mktemp -d "$work/run.XXXXXX")"
  start_program "$2" "$document"
  wait_for_window "$1" || fail "$2 showed no window \"$1\""
  press Escape
  wait_for_exit
  [ "$program_status" -eq 0 ] || [ "$program_status" -eq 1 ] ||
    fail "$2 ended with status $program_status"
}

export LANGUAGE=de LANG=de_DE.UTF-8
unset LC_ALL LC_MESSAGES
run_until_window "Als Orlix PDF speichern" "$program"

# The whole prefix moves, and the program is started through a link from elsewhere.
moved="$work/moved here/other prefix"
mkdir -p "$(dirname "$moved")" "$work/links"
mv "$prefix" "$moved"
ln -s "$moved/bin/save-as-orlix-pdf" "$work/links/saop"
[ "$("$work/links/saop" --version)" = "Save As Orlix PDF $version" ] || fail "the link's --version"
run_until_window "Als Orlix PDF speichern" "$work/links/saop"

# Without the translation, and then without the data folder, it still starts, in English.
rm "$moved/$data/translations/save-as-orlix-pdf_de.qm"
run_until_window "Save As Orlix PDF" "$work/links/saop"
rm -r "${moved:?}/$data"
run_until_window "Save As Orlix PDF" "$work/links/saop"

echo "PASS"
