#!/usr/bin/env bash
# The built LV2 bundle as a host's scanner and loader see it: Turtle files valid against every
# installed LV2 vocabulary, a DSP library exporting lv2_descriptor alone and linking no
# GUI library, an editor library exporting lv2ui_descriptor alone. Usage: bundle_check.sh BUNDLE_DIR
set -euo pipefail
bundle="$1"
so="$bundle/korvel-vantrell.so"
status=0

report=$(lv2_validate "$bundle"/*.ttl 2>&1) || true
if ! grep -q "^Found 0 errors" <<<"$report"; then
    echo "lv2_validate:"; grep -v "^Skipping" <<<"$report"; status=1
fi

exports=$(nm -D --defined-only "$so" | awk '{print $3}')
if [[ "$exports" != "lv2_descriptor" ]]; then
    echo "exports other symbols than lv2_descriptor:"; echo "$exports"; status=1
fi

ui_exports=$(nm -D --defined-only "$bundle/korvel-vantrell-ui.so" | awk '{print $3}')
if [[ "$ui_exports" != "lv2ui_descriptor" ]]; then
    echo "the editor's library exports other symbols than lv2ui_descriptor:"; echo "$ui_exports"; status=1
fi

if readelf -d "$so" | grep NEEDED | grep -Eiq 'x11|xcb|cairo|gtk|qt'; then
    echo "links a GUI library:"; readelf -d "$so" | grep NEEDED; status=1
fi

[[ $status -eq 0 ]] && echo "bundle: valid Turtle, lv2_descriptor and lv2ui_descriptor alone, no GUI library in the DSP"
exit $status
