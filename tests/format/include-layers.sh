#!/usr/bin/env bash
# Includes run one way: each folder includes itself and the folders below it, never one above.
# Run from the source tree's root; names every include that reaches the wrong way.
set -euo pipefail

declare -A below=(
  [files]=""
  [request]="files"
  [kinds]="files"
  [platform]="files"
  [presets]="platform files"
  [companion]="presets platform files"
  [destination]="platform request files"
  [handoff]="destination platform request kinds files"
  [dialog]="companion destination handoff presets platform request kinds files"
  [printqueue]="files"
  [app]="dialog companion destination handoff presets platform request kinds printqueue files"
  [convert/media]="platform kinds files"
  [convert/reading]="files"
  [convert]="convert/media convert/reading presets platform request kinds files"
)

status=0
for folder in "${!below[@]}"; do
  allowed=" $folder ${below[$folder]} "
  for file in "$folder"/*.h "$folder"/*.cpp; do
    [ -e "$file" ] || continue
    while IFS= read -r included; do
      dir=${included%/*}
      [ "$dir" = "$included" ] && continue # a header of the file's own folder, by bare name
      if [[ "$allowed" != *" $dir "* ]]; then
        echo "$file includes $included: $folder may include only ${allowed# }" >&2
        status=1
      fi
    done < <(sed -n 's/^#include "\(.*\)"/\1/p' "$file")
  done
done
exit "$status"
