# Runs a test program with one kind of save panel, named in SAOP_PANEL for the test to check:
#   panel.sh qt PROGRAM      Qt's own panel, offscreen
#   panel.sh gtk3 PROGRAM    GTK's chooser through Qt's GTK theme, under a private X server
set -euo pipefail
panel="$1"
shift
export SAOP_PANEL="$panel" LC_ALL=C.UTF-8 LANGUAGE=en
case "$panel" in
  qt)
    unset QT_QPA_PLATFORMTHEME
    export QT_QPA_PLATFORM=offscreen
    exec "$@"
    ;;
  gtk3)
    work=$(mktemp -d)
    # shellcheck source=../e2e/session.sh
    source "$(dirname "${BASH_SOURCE[0]}")/../e2e/session.sh"
    start_display
    export QT_QPA_PLATFORMTHEME=gtk3 GDK_BACKEND=x11
    "$@"
    ;;
  *)
    echo "panel.sh: unknown panel $panel" >&2
    exit 2
    ;;
esac
