#!/bin/sh
# An .ico holding one PNG image, as Windows takes it since Vista: the
# directory's six bytes, one sixteen-byte entry, the PNG. Usage: png_to_ico.sh IN.png SIZE OUT.ico
set -eu
size=$(wc -c <"$1")
le32() { printf "\\$(printf %03o $(($1 & 255)))\\$(printf %03o $(($1 >> 8 & 255)))\\$(printf %03o $(($1 >> 16 & 255)))\\$(printf %03o $(($1 >> 24 & 255)))"; }
{
  printf '\000\000\001\000\001\000'
  printf "\\$(printf %03o "$2")\\$(printf %03o "$2")\\000\\000\\001\\000\\040\\000"
  le32 "$size"
  le32 22
  cat "$1"
} >"$3"
