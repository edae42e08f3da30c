#!/bin/sh
# Peak memory and time of each page reader on hostile 50 MB pages: a data line of commas, a page
# of empty lines, a page of one-byte lines and a single line of commas. The readers should stay
# within three times the page size.
#   bench/pages/measure_pages.sh build/bench/pages/read_page [MEGABYTES]
set -eu
reader="$1"
megabytes="${2:-50}"
folder="$(mktemp -d)"
trap 'rm -rf "$folder"' EXIT
python3 - "$folder" "$megabytes" <<'PY'
import sys
folder, size = sys.argv[1], int(sys.argv[2]) * 1024 * 1024
pages = {
    "kfc_data_line_of_commas": b"<html>\n xconst CURRENT_POINT = " + b"," * size + b"\n</html>\n",
    "empty_lines": b"\n" * size,
    "one_byte_lines": b"x\n" * (size // 2),
    "one_line_of_commas": b"," * size,
}
for name, data in pages.items():
    with open(f"{folder}/{name}", "wb") as f:
        f.write(data)
PY
for page in kfc_data_line_of_commas empty_lines one_byte_lines one_line_of_commas; do
  for kind in kfc-store kfc-list mcdonalds-list mcdonalds-store mos; do
    /usr/bin/time -f "%M %U" -o "$folder/time" "$reader" "$kind" "$folder/$page" >/dev/null
    read -r peak seconds <"$folder/time"
    echo "$page $kind: peak $((peak / 1024)) MB for a ${megabytes} MB page, ${seconds} s"
  done
done
