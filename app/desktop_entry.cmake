# Writes the desktop entry at install time, when the prefix is final: given
# at configure time or to `cmake --install --prefix`, the entry names the
# program and its samples where they are installed. Expects INPUT, OUTPUT,
# BINDIR and DATADIR (relative to the prefix, or absolute), and
# QUORVANE_WINDOW_CLASS, the class the program gives its window.

foreach(dir BINDIR DATADIR)
  if(NOT IS_ABSOLUTE "${${dir}}")
    set(${dir} "${CMAKE_INSTALL_PREFIX}/${${dir}}")
  endif()
endforeach()

set(QUORVANE_TRY_EXEC "${BINDIR}/quorvane")
set(QUORVANE_SAMPLES_DIR "${DATADIR}/quorvane/samples")
# Exec takes the program quoted, its reserved characters escaped; the
# backslashes of that escape are then escaped once more as in any string
# value of the entry.
string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" exec "${QUORVANE_TRY_EXEC}")
string(REPLACE "\\" "\\\\" exec "${exec}")
set(QUORVANE_EXEC "\"${exec}\"")

configure_file("${INPUT}" "${OUTPUT}" @ONLY)
