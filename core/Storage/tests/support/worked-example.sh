#!/usr/bin/env bash
# A performance file with metadata starts with the documented 45 header bytes,
# its header decodes with the project's own schema, and its items walk to the
# end of the file.
set -euo pipefail
writer=$1 protoc=$2 schemas=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
file=$dir/sound.performance
"$writer" "$file"

expected="54617675250000000801121 10a0b$(printf Performance | xxd -p)10021801120e0a0a$(printf ObjectInfo | xxd -p)1801"
expected=${expected// /}
actual=$(xxd -p -l 45 "$file" | tr -d '\n')
if [ "$actual" != "$expected" ]; then
  echo "header bytes differ:"; echo " expected $expected"; echo " actual   $actual"; exit 1
fi

decoded=$(dd if="$file" bs=1 skip=8 count=37 status=none |
  "$protoc" -I "$schemas" --decode=TavuProtocolMessage.FileInfo "$schemas/Storage/FileInfo.proto")
echo "$decoded"
grep -q '^tavu_file_version: 1$' <<<"$decoded"
grep -q 'type: "Performance"' <<<"$decoded"
grep -q 'version: 2' <<<"$decoded"
grep -q 'type: "ObjectInfo"' <<<"$decoded"

python3 - "$file" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
assert data[:4] == b'Tavu'
(h,) = struct.unpack_from('<I', data, 4)
pos, items = 8 + h, 0
while pos < len(data):
    (n,) = struct.unpack_from('<I', data, pos)
    pos += 4 + n
    items += 1
assert pos == len(data) and items == 2, (pos, len(data), items)
print("items:", items)
PY
