# What the package installs, and the Debian package that `make package` builds from it
# (build/ekzamenator_VERSION_amd64.deb). The version is the project's; the changelog's newest
# entry must name the same one.

# The changelog is kept by hand; a release changes the project's VERSION and adds an entry.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^ekzamenator \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "packaging/changelog begins with \"${changelog_top}\"; its newest entry "
        "must be for version ${PROJECT_VERSION}, the project's VERSION")
endif()

# Manual pages and the changelog are installed compressed, without a name or time stamp in
# the gzip header, so that the package is the same for the same sources.
set(compressed_dir ${CMAKE_BINARY_DIR}/compressed)
function(compressed source target)
    add_custom_command(OUTPUT ${compressed_dir}/${target}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${compressed_dir}/ru
        COMMAND gzip -9n -c ${source} > ${compressed_dir}/${target}
        DEPENDS ${source}
        COMMENT "Compressing ${target}"
        VERBATIM)
    set(compressed_files ${compressed_files} ${compressed_dir}/${target} PARENT_SCOPE)
endfunction()
set(compressed_files)
# The manual pages carry the project's version.
foreach(page ekzamenator.1 ekzamenator.ru.1)
    configure_file(${PROJECT_SOURCE_DIR}/docs/man/${page}.in ${CMAKE_BINARY_DIR}/man/${page} @ONLY)
endforeach()
compressed(${CMAKE_BINARY_DIR}/man/ekzamenator.1 ekzamenator.1.gz)
compressed(${CMAKE_BINARY_DIR}/man/ekzamenator.ru.1 ru/ekzamenator.1.gz)
compressed(${PROJECT_SOURCE_DIR}/packaging/changelog changelog.gz)
add_custom_target(compressed_docs ALL DEPENDS ${compressed_files})

install(TARGETS ekzamenator RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS page_view_program RUNTIME DESTINATION ${EKZ_INSTALL_PRIVATE_DIR})

install(FILES ${PROJECT_SOURCE_DIR}/resources/ekzamenator.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
set(icons ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${PROJECT_SOURCE_DIR}/resources/ekzamenator.png DESTINATION ${icons}/32x32/apps)
foreach(size 48 256)
    install(FILES ${PROJECT_SOURCE_DIR}/resources/ekzamenator-${size}.png
        DESTINATION ${icons}/${size}x${size}/apps RENAME ekzamenator.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/resources/ekzamenator.svg DESTINATION ${icons}/scalable/apps)

install(FILES ${compressed_dir}/ekzamenator.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${compressed_dir}/ru/ekzamenator.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/ru/man1)

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/packaging/copyright
    ${compressed_dir}/changelog.gz
    DESTINATION ${EKZ_INSTALL_DOC_DIR})
# The README shows the windows with the screenshots beside it.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/screenshots DESTINATION ${EKZ_INSTALL_DOC_DIR}/docs)

# The demo data root as the sources and the demo-tables tool make it, without the tables'
# readable source and without results that `make run` added to build/demo.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/demo/root/ DESTINATION ${EKZ_INSTALL_DEMO_DIR}
    PATTERN test.txt EXCLUDE)
install(DIRECTORY ${DEMO_TABLES_DIR}/ DESTINATION ${EKZ_INSTALL_DEMO_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ekzamenator)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_PACKAGE_CONTACT "Ekzamenator maintainers <maintainers@users.noreply.c-seed-749191fa.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "computer-based testing for schools, in Russian")
set(CPACK_PACKAGE_DESCRIPTION [=[
Ekzamenator is a desktop program for computer-based testing with a
Russian-language interface. A teacher creates tests of numbered questions
with up to eight answer variants that carry points, pictures, time limits,
grade bands and HTML theory pages. A learner reads the theory, answers one
randomly drawn question per number and sees the score and grade; the results
are recorded and can be browsed, printed and exported to XLSX or CSV.
.
Question banks in Moodle XML, GIFT and Aiken formats can be imported, and a
school lab can keep its results on a PostgreSQL server.]=])
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Libraries the program loads only when a feature needs them (the results server, workbooks)
# and the plug-ins through which Qt reaches the display: dpkg-shlibdeps sees none of them in
# the binaries.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libpq5, libxlsxwriter4, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, fonts-liberation2, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS postgresql)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

# The package is checked as part of the tests: built, passed by lintian, and run unpacked.
# A sanitizers' build makes no package of its binaries.
if(BUILD_TESTING AND NOT CMAKE_CXX_FLAGS MATCHES "sanitize")
    add_test(NAME package COMMAND ${PROJECT_SOURCE_DIR}/scripts/check-package ${CMAKE_BINARY_DIR})
    set_tests_properties(package PROPERTIES TIMEOUT 600)
endif()
