#!/usr/bin/env bash
# Fails when a source file includes a header from a higher layer. Layers, lowest first:
# dk, circuits, engine, instance, then the plug-in formats side by side (plugin for CLAP, lv2),
# gui, tools; tests, bench and fuzz sit on top of them all. The formats never include each
# other: each is a thin adapter on the instance. Run by make test.
set -euo pipefail
cd "${1:-$(dirname "$0")/../..}"

rank() {
    case "$1" in
        dk) echo 0 ;; circuits) echo 1 ;; engine) echo 2 ;; instance) echo 3 ;; plugin | lv2) echo 4 ;;
        gui) echo 5 ;; tools) echo 6 ;; tests | bench | fuzz) echo 7 ;; *) echo "" ;;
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
        elif [[ "$to" == 4 && "$from" == 4 && "${file%%/*}" != "${included%%/*}" ]]; then
            echo "$file includes $included, another plug-in format"
            bad=1
        fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find dk circuits engine instance plugin lv2 gui tools \( -name '*.h' -o -name '*.cpp' \) -print0)

if [[ $bad -ne 0 ]]; then exit 1; fi
echo "layers: every include runs downwards"
