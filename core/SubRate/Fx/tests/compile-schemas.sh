#!/bin/bash
# Compiles each schema alone with the plain compiler and the one root "core".
# Arguments: protoc, the schema root, then the schema files.
set -u
protoc=$1
root=$2
shift 2
cd "$root" || exit 1
status=0
for schema in "$@"; do
    if ! "$protoc" -I . -o /dev/null "${schema#"$root"/}"; then
        echo "does not compile alone: $schema"
        status=1
    fi
done
exit $status
