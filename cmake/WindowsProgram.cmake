# What makes a Windows program of an executable: its icon, its application
# manifest and its version information (resources/windows/), and, for the
# shipped programs, the executable stripped of its debug information, which
# goes to a file of its own beside it.

# The icon, drawn once as resources/icons/orlant-download.svg, rendered at
# the sizes Windows asks for (16 to 256 pixels) into one .ico file.
set(ORLANT_ICON_SVG ${CMAKE_SOURCE_DIR}/resources/icons/orlant-download.svg)
set(ORLANT_ICON_FILE ${CMAKE_BINARY_DIR}/generated/windows/orlant-download.ico)
set(ORLANT_ICON_SIZES 16 24 32 48 64 128 256)
find_program(ORLANT_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(ORLANT_IM_CONVERT convert REQUIRED)
set(icon_commands)
set(icon_pngs)
foreach(size IN LISTS ORLANT_ICON_SIZES)
  set(png ${CMAKE_BINARY_DIR}/generated/windows/icon-${size}.png)
  list(APPEND icon_commands COMMAND ${ORLANT_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${ORLANT_ICON_SVG})
  list(APPEND icon_pngs ${png})
endforeach()
add_custom_command(OUTPUT ${ORLANT_ICON_FILE}
  ${icon_commands}
  COMMAND ${ORLANT_IM_CONVERT} ${icon_pngs} ${ORLANT_ICON_FILE}
  DEPENDS ${ORLANT_ICON_SVG}
  BYPRODUCTS ${icon_pngs}
  COMMENT "Rendering the program's icon"
  VERBATIM)
add_custom_target(orlant_icon DEPENDS ${ORLANT_ICON_FILE})

# No time stamps in the PE headers: the same sources give the same bytes.
add_link_options(-Wl,--no-insert-timestamp)

find_program(ORLANT_OBJCOPY NAMES ${CMAKE_OBJCOPY} ${ORLANT_MINGW_TRIPLE}-objcopy REQUIRED)
find_program(ORLANT_STRIP NAMES ${CMAKE_STRIP} ${ORLANT_MINGW_TRIPLE}-strip REQUIRED)

# orlant_windows_program(TARGET DESCRIPTION): TARGET's icon, manifest and
# version resources, its file description DESCRIPTION; once linked, its
# debug information moves to TARGET.exe.debug, which the stripped
# executable names (a GNU debuglink, so gdb finds it).
function(orlant_windows_program target description)
  set(ORLANT_FILE_DESCRIPTION "${description}")
  set(ORLANT_ORIGINAL_FILENAME ${target}.exe)
  set(ORLANT_INTERNAL_NAME ${target})
  set(ORLANT_MANIFEST_VERSION ${PROJECT_VERSION}.0)
  set(dir ${CMAKE_BINARY_DIR}/generated/windows)
  set(ORLANT_MANIFEST_FILE ${dir}/${target}.manifest)
  configure_file(${CMAKE_SOURCE_DIR}/resources/windows/orlant.manifest ${ORLANT_MANIFEST_FILE} @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/resources/windows/program.rc.in ${dir}/${target}.rc @ONLY)
  set_source_files_properties(${dir}/${target}.rc PROPERTIES
    OBJECT_DEPENDS "${ORLANT_ICON_FILE};${ORLANT_MANIFEST_FILE}")
  target_sources(${target} PRIVATE ${dir}/${target}.rc)
  add_dependencies(${target} orlant_icon)
  # objcopy and strip write a new time stamp into the PE header unless
  # SOURCE_DATE_EPOCH gives one: 0, as the linker leaves it.
  set(env ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${env} ${ORLANT_OBJCOPY} --only-keep-debug $<TARGET_FILE_NAME:${target}> $<TARGET_FILE_NAME:${target}>.debug
    COMMAND ${env} ${ORLANT_STRIP} --strip-debug --strip-unneeded $<TARGET_FILE_NAME:${target}>
    COMMAND ${env} ${ORLANT_OBJCOPY} --add-gnu-debuglink=$<TARGET_FILE_NAME:${target}>.debug $<TARGET_FILE_NAME:${target}>
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
    COMMENT "Moving ${target}'s debug information to ${target}.exe.debug"
    VERBATIM)
endfunction()
