# Where the system goes on a machine (cmake --install <build> --prefix <folder>):
#   bin/              veka and the tools (simulators, registrar, monitors)
#   lib/              the shared libraries the programs and modules link
#   lib/trevo/        the loaded modules, where a program finds them: ../lib/trevo from its own
#                     folder (platform::PluginDirectory), unless TREVO_PLUGIN_DIR says otherwise
#   share/trevo/      the directory schema of the host driver's mapping entries
# The layout below the prefix is fixed (lib, not a multiarch folder) because the programs find
# their modules relative to themselves. Each installed file finds what it links relative to
# itself too, so the tree runs wherever it is put. veka installs its service unit itself,
# naming the program that runs, so a service installed from this tree runs this tree's veka.
include(GNUInstallDirs)

set(TREVO_INSTALL_LIBDIR lib)
set(TREVO_INSTALL_PLUGINDIR ${TREVO_INSTALL_LIBDIR}/trevo)
set(TREVO_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/trevo)

function(trevo_install)
  set(programs veka quilhost arlohost zelgate printersim faultproxy kdman locallinkpeer
               pipereader registrar relaymon)
  set(libraries trevo_platform trevo_uikit trevo_brxconn Formjet Lineserv Session kdapi)
  set(modules QUILSP QUIL2SP ARLO ZELSP BRXAPI VekaUtil QUILDRV VekaWindow)
  set_target_properties(${programs} PROPERTIES INSTALL_RPATH "\$ORIGIN/../${TREVO_INSTALL_LIBDIR}")
  set_target_properties(${libraries} PROPERTIES INSTALL_RPATH "\$ORIGIN")
  set_target_properties(${modules} PROPERTIES INSTALL_RPATH "\$ORIGIN/..")
  install(TARGETS ${programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(TARGETS ${libraries} LIBRARY DESTINATION ${TREVO_INSTALL_LIBDIR})
  install(TARGETS ${modules} LIBRARY DESTINATION ${TREVO_INSTALL_PLUGINDIR})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/hostdriver/directory/
          DESTINATION ${TREVO_INSTALL_DATADIR}/directory)
endfunction()
