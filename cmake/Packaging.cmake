# What `cmake --install` puts under the prefix, the `uninstall` target that takes it away
# again, and the Debian package that CPack makes of the same files (`deb` target).
#
#   <prefix>/lib/quill/            every program, their short and DOS names, the templates
#   <prefix>/bin/quill, dosrun     links to the IDE and to the runner
#   <prefix>/share/...             desktop entry, AppStream metadata, MIME type, icons,
#                                  manual pages, copyright and changelog
#
# The private folder is lib/quill whatever the platform's library folder (no multiarch
# part): it holds programs, not libraries, and the IDE finds its tools beside itself.

include(GNUInstallDirs)
set(QUILL_INSTALL_APPDIR lib/quill)
set(QUILL_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/quill)
set(QUILL_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package)
# Folders are made rwxr-xr-x whatever the umask, as a package wants them.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Every folder the install rules fill, with its parents below the prefix: the install
# records which of them it made, so that `uninstall` removes those once they are empty.
set(QUILL_INSTALL_FOLDERS "")
function(quill_install_folder folder)
  while(folder AND NOT folder STREQUAL ".")
    list(APPEND QUILL_INSTALL_FOLDERS ${folder})
    get_filename_component(folder ${folder} DIRECTORY)
  endwhile()
  list(REMOVE_DUPLICATES QUILL_INSTALL_FOLDERS)
  set(QUILL_INSTALL_FOLDERS ${QUILL_INSTALL_FOLDERS} PARENT_SCOPE)
endfunction()

# The programs that this tree builds (a tree of some components has fewer, or none).
set(quill_programs "")
foreach(program quill toolrelay tasm tlink dosrun debug)
  if(TARGET ${program})
    list(APPEND quill_programs ${program})
  endif()
endforeach()
if(NOT quill_programs)
  return()
endif()

# --- Made folders ------------------------------------------------------------------------
# The first rule, run before any file is installed: notes beside the manifest, as
# install_folders[_component].txt, which of the folders that the rules fill (written to
# quill_install_folders.cmake at the end of this file) are not there yet, added to what an
# earlier install into the same place noted. `uninstall` removes those once they are empty.
install(CODE "
  include(\"${CMAKE_BINARY_DIR}/quill_install_folders.cmake\")
  set(quill_root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  set(quill_record \"${CMAKE_BINARY_DIR}/install_folders.txt\")
  if(CMAKE_INSTALL_COMPONENT)
    set(quill_record \"${CMAKE_BINARY_DIR}/install_folders_\${CMAKE_INSTALL_COMPONENT}.txt\")
  endif()
  set(quill_made \"\")
  if(EXISTS \"\${quill_record}\")
    file(STRINGS \"\${quill_record}\" quill_noted)
    foreach(quill_folder IN LISTS quill_noted)
      string(FIND \"\${quill_folder}/\" \"\${quill_root}/\" quill_at)
      if(quill_at EQUAL 0)
        list(APPEND quill_made \"\${quill_folder}\")
      endif()
    endforeach()
  endif()
  foreach(quill_folder \"\" \${QUILL_INSTALL_FOLDERS})
    set(quill_path \"\${quill_root}\")
    if(quill_folder)
      set(quill_path \"\${quill_root}/\${quill_folder}\")
    endif()
    if(NOT IS_DIRECTORY \"\${quill_path}\")
      list(APPEND quill_made \"\${quill_path}\")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES quill_made)
  list(JOIN quill_made \"\\n\" quill_made)
  file(WRITE \"\${quill_record}\" \"\${quill_made}\\n\")
")

# --- The programs ------------------------------------------------------------------------
quill_install_folder(${QUILL_INSTALL_APPDIR})
# install(TARGETS) so that `cmake --install --strip` and CPack strip them.
install(TARGETS ${quill_programs} RUNTIME DESTINATION ${QUILL_INSTALL_APPDIR})
# A plain strip keeps the compiler's .comment and the .note sections, which no one reads
# at run time; stripped programs lose them as well (the build id, .note.gnu.build-id, stays).
set(quill_program_files "")
foreach(program IN LISTS quill_programs)
  list(APPEND quill_program_files "$<TARGET_FILE_NAME:${program}>")
endforeach()
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(quill_program ${quill_program_files})
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${QUILL_INSTALL_APPDIR}/\${quill_program}\"
        COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()
")

# The short and DOS names are links in out/bin; install(FILES) copies a link as a link and
# lists it in install_manifest.txt.
set(quill_aliases "")
foreach(pair tasm:tasm tlink:tlink debug:debug.exe)
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 target)
  list(GET pair 1 alias)
  if(TARGET ${target})
    list(APPEND quill_aliases ${QUILL_BIN_DIR}/${alias})
  endif()
endforeach()
file(GLOB quill_templates ${CMAKE_SOURCE_DIR}/resources/*.tpl)
install(FILES ${quill_aliases} ${quill_templates} DESTINATION ${QUILL_INSTALL_APPDIR})

# The launchers on PATH: the IDE, and the runner, which a student also starts from a shell
# on a program the IDE built. The assembler, linker and debugger keep their DOS names in
# the private folder, where the IDE's terminals find them first on PATH.
set(quill_launcher_dir ${CMAKE_BINARY_DIR}/install-links)
file(MAKE_DIRECTORY ${quill_launcher_dir})
set(quill_launchers "")
foreach(program quill dosrun)
  if(TARGET ${program})
    file(CREATE_LINK ../${QUILL_INSTALL_APPDIR}/${program} ${quill_launcher_dir}/${program} SYMBOLIC)
    list(APPEND quill_launchers ${quill_launcher_dir}/${program})
  endif()
endforeach()
if(quill_launchers)
  quill_install_folder(${CMAKE_INSTALL_BINDIR})
  install(FILES ${quill_launchers} DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# --- The desktop's files -----------------------------------------------------------------
set(quill_desktop_dir ${CMAKE_SOURCE_DIR}/resources/desktop)
if(TARGET quill)
  foreach(pair applications:${QUILL_APP_ID}.desktop metainfo:${QUILL_APP_ID}.metainfo.xml
               mime/packages:quill.xml)
    string(REPLACE ":" ";" pair ${pair})
    list(GET pair 0 folder)
    list(GET pair 1 file)
    quill_install_folder(${CMAKE_INSTALL_DATAROOTDIR}/${folder})
    install(FILES ${quill_desktop_dir}/${file} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/${folder})
  endforeach()
  set(quill_icon_sizes 16x16 22x22 24x24 32x32 48x48 64x64 128x128 256x256)
  if(QUILL_ICON_SVG)
    list(APPEND quill_icon_sizes scalable)
  endif()
  foreach(size IN LISTS quill_icon_sizes)
    set(folder ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}/apps)
    quill_install_folder(${folder})
    set(icon ${QUILL_ICON_DIR}/${size}/apps/quill.png)
    if(size STREQUAL "scalable")
      set(icon ${QUILL_ICON_DIR}/${size}/apps/quill.svg)
    endif()
    install(FILES ${icon} DESTINATION ${folder})
  endforeach()
endif()

# --- Manual pages, copyright, changelog --------------------------------------------------
# The pages are scdoc sources in docs/man/, compressed as Debian wants them (gzip -9n: no
# name or time stamp, so the same sources give the same bytes).
find_program(SCDOC_PROGRAM scdoc)
find_program(GZIP_PROGRAM gzip REQUIRED)
set(quill_manpages "")
if(SCDOC_PROGRAM)
  foreach(pair quill:quill tasm:tasm.exe tlink:tlink.exe dosrun:dosrun debug:debug)
    string(REPLACE ":" ";" pair ${pair})
    list(GET pair 0 target)
    list(GET pair 1 page)
    if(NOT TARGET ${target})
      continue()
    endif()
    set(source ${CMAKE_SOURCE_DIR}/docs/man/${page}.1.scd)
    set(output ${QUILL_PACKAGE_DIR}/man/${page}.1.gz)
    add_custom_command(OUTPUT ${output}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${QUILL_PACKAGE_DIR}/man
                       COMMAND sh -c "\"$0\" < \"$1\" | \"$2\" -9n > \"$3\""
                               ${SCDOC_PROGRAM} ${source} ${GZIP_PROGRAM} ${output}
                       DEPENDS ${source} VERBATIM)
    list(APPEND quill_manpages ${output})
  endforeach()
  quill_install_folder(${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${quill_manpages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "scdoc not found: no manual pages (scripts/setup-deb installs it)")
endif()

# A native package's changelog is changelog.gz.
set(quill_changelog ${QUILL_PACKAGE_DIR}/changelog.gz)
add_custom_command(OUTPUT ${quill_changelog}
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${QUILL_PACKAGE_DIR}
                   COMMAND sh -c "\"$0\" -9nc < \"$1\" > \"$2\"" ${GZIP_PROGRAM}
                           ${CMAKE_SOURCE_DIR}/resources/debian/changelog ${quill_changelog}
                   DEPENDS ${CMAKE_SOURCE_DIR}/resources/debian/changelog VERBATIM)
add_custom_target(quill_package_docs ALL DEPENDS ${quill_manpages} ${quill_changelog})
quill_install_folder(${QUILL_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/resources/debian/copyright ${quill_changelog}
        DESTINATION ${QUILL_INSTALL_DOCDIR})

add_custom_target(uninstall
                  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt
                          -P ${CMAKE_SOURCE_DIR}/cmake/Uninstall.cmake
                  COMMENT "Removing the files in install_manifest.txt" VERBATIM)

# --- The Debian package ------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quill)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quill developers")
set(CPACK_PACKAGE_CONTACT "Quill Maintainers <quill@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "IDE for 16-bit DOS assembly programs")
# CPack puts the summary above this as the synopsis line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Quill edits, assembles, links, runs and debugs 16-bit DOS assembly programs\n"
    "in MASM/TASM syntax, with a colouring editor, templates for new programs and\n"
    "error lines that jump to the source line. Its user interface is in Chinese.\n"
    "\n"
    "It ships its own assembler (tasm.exe), linker (tlink.exe), DOS program runner\n"
    "(dosrun) and debugger (debug), so every command works without other software.")
string(REPLACE ";" "" CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quill.example.org/")
# The libraries come from the programs (dpkg-shlibdeps); Run needs a terminal, and the
# Chinese interface a font with its glyphs and Qt's own Chinese texts.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xterm | x-terminal-emulator")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei | fonts-noto-cjk, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
# CPack's staging install is a component install, so that it leaves install_manifest.txt
# (which `uninstall` reads) to the user's own `cmake --install`.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};Quill;Unspecified;/")
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})
include(CPack)

set(QUILL_DEB_FILE ${CMAKE_BINARY_DIR}/quill_${PROJECT_VERSION}_amd64.deb)
add_custom_target(deb
                  COMMAND cpack --config ${CMAKE_BINARY_DIR}/CPackConfig.cmake -B ${QUILL_PACKAGE_DIR}
                  COMMAND ${CMAKE_COMMAND} -E echo "Package: ${QUILL_DEB_FILE}"
                  DEPENDS ${quill_programs} quill_icons quill_package_docs VERBATIM)

list(SORT QUILL_INSTALL_FOLDERS)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/quill_install_folders.cmake
     CONTENT "set(QUILL_INSTALL_FOLDERS \"@QUILL_INSTALL_FOLDERS@\")\n" @ONLY)
