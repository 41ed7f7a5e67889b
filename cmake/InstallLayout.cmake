# Where the installed files go, below the prefix (/usr in the package). The program finds
# its page program and the demo data root relative to its own folder, so that a package
# unpacked anywhere runs as the installed one does; in the build tree both lie beside bin/.
include(GNUInstallDirs)
set(EKZ_INSTALL_PRIVATE_DIR lib/ekzamenator)
set(EKZ_INSTALL_DEMO_DIR ${CMAKE_INSTALL_DATADIR}/ekzamenator/demo)
set(EKZ_INSTALL_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/ekzamenator)

file(RELATIVE_PATH EKZ_PAGES_FROM_PROGRAM
    /${CMAKE_INSTALL_BINDIR} /${EKZ_INSTALL_PRIVATE_DIR})
file(RELATIVE_PATH EKZ_DEMO_FROM_PROGRAM
    /${CMAKE_INSTALL_BINDIR} /${EKZ_INSTALL_DEMO_DIR})
