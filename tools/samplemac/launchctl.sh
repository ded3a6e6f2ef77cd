#!/bin/sh
# Stand-in for launchctl in a sample Mac made by kestrune-sample-mac. It knows the one command that
# Kestrune sends:
#     launchctl bootout gui/<uid>/<label>
# Every call is appended to var/log/launchctl.log in the tree. A label listed in
# var/db/launchd/loaded-labels is loaded: unloading it succeeds and takes it off the list. Any other
# label fails with 113, as launchctl does for a service it cannot find; other commands fail with 64.
# Arguments are only compared and printed, never run.
set -u

root=$(CDPATH='' cd -- "$(dirname -- "$0")/.." && pwd -P) || exit 70
log="$root/var/log/launchctl.log"
loaded="$root/var/db/launchd/loaded-labels"
newline='
'

status=0
if [ "$#" -ne 2 ] || [ "$1" != bootout ]; then
    echo "Usage: launchctl bootout gui/<uid>/<label>" >&2
    status=64
else
    domain="gui/$(id -u)/"
    label=${2#"$domain"}
    case $label in
    "$2" | "" | */* | *"$newline"*)
        echo "Boot-out failed: 5: Input/output error ($2 is not a service of $domain)" >&2
        status=5
        ;;
    *)
        if [ -f "$loaded" ] && grep -qxF -e "$label" "$loaded"; then
            grep -vxF -e "$label" "$loaded" >"$loaded.new" || true
            mv -f "$loaded.new" "$loaded"
        else
            echo "Boot-out failed: 113: Could not find specified service" >&2
            status=113
        fi
        ;;
    esac
fi

# One line per call; line breaks inside arguments would forge lines, so they become spaces.
{
    date -u '+%Y-%m-%dT%H:%M:%SZ' | tr -d '\n'
    for argument in "$@"; do
        printf ' %s' "$argument" | tr '\n\r' '  '
    done
    printf ' -> %s\n' "$status"
} >>"$log" 2>/dev/null || true
exit "$status"
