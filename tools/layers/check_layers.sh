#!/usr/bin/env bash
# Fails when a source file includes a header from a higher layer. Layers, lowest first:
# dk, circuits, engine, plugin, gui, tools; tests, bench and fuzz sit on top of them all.
# Run by make test.
set -euo pipefail
cd "${1:-$(dirname "$0")/../..}"

rank() {
    case "$1" in
        dk) echo 0 ;; circuits) echo 1 ;; engine) echo 2 ;; plugin) echo 3 ;; gui) echo 4 ;;
        tools) echo 5 ;; tests | bench | fuzz) echo 6 ;; *) echo "" ;;
    esac
}

bad=0
while IFS= read -r -d '' file; do
    from=$(rank "${file%%/*}")
    while IFS= read -r included; do
        to=$(rank "${included%%/*}")
        if [[ -n "$to" && "$to" -gt "$from" ]]; then
            echo "$file includes $included, a higher layer"
            bad=1
        fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find dk circuits engine plugin gui tools \( -name '*.h' -o -name '*.cpp' \) -print0)

if [[ $bad -ne 0 ]]; then exit 1; fi
echo "layers: every include runs downwards"
