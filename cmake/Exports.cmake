# What each loaded module exports: exactly its entry points. Everything else stays inside it,
# whatever the module's sources mark visible or the static libraries linked into it bring
# along (their classes, the standard library's template instances): a name exported by
# accident can bind to another module's copy, and a unique symbol of the standard library
# exported with them would keep the module loaded after its last close, and with it its
# threads.
#
# trevo_module_exports(TARGET names...) links the module with a version script that keeps
# just these names global, and records them for the gate test gate.module-exports, which lists
# the names the built module exports (nm -D --defined-only) and compares them with these.

function(trevo_module_exports target)
  set(script ${CMAKE_BINARY_DIR}/exports/${target}.map)
  list(JOIN ARGN ";\n    " names)
  file(CONFIGURE OUTPUT ${script} CONTENT
       "/* Generated from cmake/Exports.cmake: the module's exports. */\n{\n  global:\n    ${names};\n  local: *;\n};\n")
  target_link_options(${target} PRIVATE -Wl,--version-script=${script})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
  list(JOIN ARGN "," expected)
  set_property(GLOBAL APPEND PROPERTY TREVO_MODULE_EXPORTS "$<TARGET_FILE:${target}>=${expected}")
endfunction()

# The loaded modules and their entry points.
function(trevo_exports)
  # The service providers: the factory the connection library calls for each connection and
  # the configuration dialog.
  foreach(provider QUILSP QUIL2SP ARLO ZELSP)
    trevo_module_exports(${provider} CreateBRXConn_ SPConfig)
  endforeach()
  # The host control: its class factory, created by class id, and its self-registration.
  trevo_module_exports(BRXAPI TrevoGetClassObject TrevoCanUnloadNow TrevoRegisterServer
                       TrevoUnregisterServer)
  # The status relay, bound by name from "VEKAUTIL.DLL".
  trevo_module_exports(VekaUtil SetCallbackInterface BeginListening SendDeviceStatus
                       SendDeviceIconStatus SendEbcdicData SendAsciiData)
  # The host protocol driver, loaded by the Session library, and its setup sheet.
  trevo_module_exports(QUILDRV DLLInit DLLTerminate DLLAwaitedAnswers CreateHostDrvInterface
                       DeleteHostDrvInterface ConfigureDriver)
  # The main program's window module.
  trevo_module_exports(VekaWindow TrevoRunVekaWindow)

  get_property(modules GLOBAL PROPERTY TREVO_MODULE_EXPORTS)
  list(JOIN modules "\n" text)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/exports/modules.txt CONTENT "${text}\n")
  add_test(NAME gate.module-exports
           COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DMODULES=${CMAKE_BINARY_DIR}/exports/modules.txt
                   -P ${PROJECT_SOURCE_DIR}/cmake/CheckExports.cmake)
  set_tests_properties(gate.module-exports PROPERTIES LABELS unit TIMEOUT 60)
endfunction()
