# Writes the panel picture as the C++ byte array KORVELPANEL_JPG.
# Usage: cmake -DIN=<picture.jpg> -DOUT=<source.cpp> -P embed_jpeg.cmake
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Line breaks every 32 bytes keep the generated file readable by editors and diff tools.
string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUT}.tmp" "// Generated from ${IN}; do not edit.\n#include \"gui/panel.h\"\n\nconst unsigned char KORVELPANEL_JPG[] = {\n${bytes}\n};\nconst size_t KORVELPANEL_JPG_SIZE = ${size};\n")
file(RENAME "${OUT}.tmp" "${OUT}")
