#!/usr/bin/env bash
# The camera driver's keys in the local machine's hive, the UVC flag and the
# camera probe; the work is done by the uvctune tool folder's own step.
exec "$(dirname "$0")/../../tools/uvctune/install-step.sh" "$@"
