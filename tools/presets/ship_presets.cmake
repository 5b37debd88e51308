# Puts the factory presets, read-only, into the folder the .clap's preset provider finds
# beside it: made anew each time, so a preset removed from presets/ leaves the build too.
# Usage: cmake -DDIR=<presets folder> -DOUT=<folder beside the .clap> -DSTAMP=<file> -P ship_presets.cmake
file(GLOB FILES "${DIR}/*.kvpreset")
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
file(COPY ${FILES} DESTINATION "${OUT}" FILE_PERMISSIONS OWNER_READ GROUP_READ WORLD_READ)
# WRITE, not TOUCH: it makes the stamp's folder too, which a fresh build directory lacks.
file(WRITE "${STAMP}" "")
