#!/usr/bin/env bash
# Builds the Debian package from the build and checks its name, dependencies and contents.
#
#   deb.sh BUILD_DIR VERSION
set -euo pipefail
build="$1"
version="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
  fail "cpack failed: $(cat "$work/cpack.log")"
shopt -s nullglob
debs=("$work"/*.deb)
[ "${#debs[@]}" -eq 1 ] || fail "cpack made ${#debs[@]} packages: $(cat "$work/cpack.log")"
deb="${debs[0]}"

[ "$(dpkg-deb -f "$deb" Package)" = "save-as-orlix-pdf" ] || fail "the package's name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)" ] ||
  fail "the package's architecture"

# The libraries the program links, as dpkg-shlibdeps found them, the platform plugins and the
# engines it runs.
depends="$(dpkg-deb -f "$deb" Depends)"
for package in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6dbus6 \
  libxml2 qt6-qpa-plugins ghostscript mupdf-tools libqpdf29; do
  [[ ", $depends," == *", $package "* || ", $depends," == *", $package,"* ]] ||
    fail "Depends lacks $package: $depends"
done

dpkg-deb -c "$deb" | awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' >"$work/contents"
for path in \
  ./usr/bin/save-as-orlix-pdf \
  ./usr/bin/save-as-orlix-pdf-convert \
  ./usr/bin/save-as-orlix-pdf-read-pdf \
  ./usr/share/applications/save-as-orlix-pdf.desktop \
  ./usr/share/metainfo/com.orlix.SaveAsOrlixPDF.metainfo.xml \
  ./usr/share/icons/hicolor/scalable/apps/save-as-orlix-pdf.svg \
  ./usr/share/icons/hicolor/256x256/apps/save-as-orlix-pdf.png \
  "./usr/share/save-as-orlix-pdf/High Quality Print.xml" \
  ./usr/share/save-as-orlix-pdf/PDF-A-1b.xml \
  "./usr/share/save-as-orlix-pdf/Smallest File Size.xml" \
  ./usr/share/save-as-orlix-pdf/Standard.xml \
  ./usr/share/save-as-orlix-pdf/USPTO.xml \
  "./usr/share/save-as-orlix-pdf/images/Light bulb.png" \
  ./usr/share/save-as-orlix-pdf/translations/save-as-orlix-pdf_de.qm \
  ./usr/lib/cups/backend/save-as-orlix-pdf \
  ./usr/bin/save-as-orlix-pdf-agent \
  ./usr/share/ppd/save-as-orlix-pdf/save-as-orlix-pdf.ppd \
  ./usr/share/save-as-orlix-pdf/print/print-queue \
  ./usr/share/save-as-orlix-pdf/print/save-as-orlix-pdf-agent.desktop \
  ./usr/share/man/man1/save-as-orlix-pdf.1.gz \
  ./usr/share/man/man1/save-as-orlix-pdf-convert.1.gz \
  ./usr/share/man/man1/save-as-orlix-pdf-read-pdf.1.gz \
  ./usr/share/man/man1/save-as-orlix-pdf-agent.1.gz; do
  grep -qxF "$path" "$work/contents" || fail "the package lacks $path"
done

# The backend is root's alone; the maintainer scripts make the queue and take it away.
# The listing is read whole first: grep -q stopping early would break dpkg-deb's pipe.
listing=$(dpkg-deb -c "$deb")
grep -q '^-rwx------ root/root .* \./usr/lib/cups/backend/save-as-orlix-pdf$' <<<"$listing" ||
  fail "the backend is not root's with mode 0700: $(grep backend <<<"$listing")"
dpkg-deb -e "$deb" "$work/control"
grep -q 'print-queue install' "$work/control/postinst" || fail "postinst does not make the queue"
grep -q 'print-queue remove' "$work/control/prerm" || fail "prerm does not remove the queue"

# Installing makes this program no mailcap "view" handler of any type. dpkg runs update-mime
# (package mailcap) whenever /usr/share/applications changes, and it makes every MimeType of a
# desktop entry such a handler unless the package has a file of its own in /usr/lib/mime/packages.
# update-mime runs here on the unpacked package, with and without that file, so the check is
# seen to catch what it looks for.
command -v update-mime >/dev/null || fail "update-mime is missing (package mailcap, scripts/install-deps)"
dpkg-deb -x "$deb" "$work/tree"
grep -qxF ./usr/lib/mime/packages/save-as-orlix-pdf "$work/contents" ||
  fail "the package has no file in /usr/lib/mime/packages"
mailcap="$work/update-mime-home/.mailcap"
make_mailcap() { # TREE: writes $mailcap as update-mime makes it from that tree
  local home="$work/update-mime-home"
  rm -rf "$home" && mkdir -p "$home"
  printf '# ----- User Section Begins ----- #\n# -----  User Section Ends  ----- #\n' >"$home/template"
  # Debian's own script, reading the tree instead of the system's folders.
  sed -e "s|\"/usr/lib/mime/packages\"|\"$1/usr/lib/mime/packages\"|" \
    -e "s|\"/usr/share/applications\"|\"$1/usr/share/applications\"|" \
    -e "s|\"/usr/lib/mime/mailcap\"|\"$home/template\"|" "$(command -v update-mime)" >"$home/update-mime"
  HOME="$home" perl "$home/update-mime" --local >"$home/log" 2>&1 ||
    fail "update-mime failed: $(cat "$home/log")"
  [ -f "$mailcap" ] || fail "update-mime made no mailcap: $(cat "$home/log")"
}
make_mailcap "$work/tree"
! grep save-as-orlix-pdf "$mailcap" || fail "installing makes mailcap entries for the program"
rm "$work/tree/usr/lib/mime/packages/save-as-orlix-pdf"
make_mailcap "$work/tree"
grep -q '^image/bmp; save-as-orlix-pdf' "$mailcap" ||
  fail "without its file in /usr/lib/mime/packages, update-mime made no entry: the check sees nothing"

# Unpacked anywhere, the program runs.
mkdir "$work/unpacked here"
dpkg-deb -x "$deb" "$work/unpacked here"
[ "$("$work/unpacked here/usr/bin/save-as-orlix-pdf" --version)" = "Save As Orlix PDF $version" ] ||
  fail "the packaged program's --version"
echo "PASS"
