# The gate's builds compile their sources in batches (CMAKE_UNITY_BUILD in the ci, tsan and
# release presets), which parses the headers a batch shares once. A source whose file-local
# names (helpers, fixtures, constants) meet those of another source in its batch keeps a
# compilation of its own: it is listed here.
set(TREVO_UNITY_OWN_COMPILATION
    hostcontrol/test/TerminalControlTest.cpp
    hostdriver/frontends/src/FrontEnd.cpp
    hostdriver/frontends/src/TerminalMFE.cpp
    hostdriver/hostlist/src/HostLookup.cpp
    hostdriver/sessions/src/OptionsData.cpp
    hostdriver/sockets/src/TcpAsyncSocket.cpp
    hostdriver/test/TerminalFrontEndTest.cpp
    main/core/src/CommKDM.cpp
    main/core/test/HostTrevoTest.cpp
    main/core/test/RegistryTest.cpp
    main/core/test/TerminatorTest.cpp
    main/devices/src/DevicePrinterMitosaSCN.cpp
    main/devices/src/InterfaceQueueOutput.cpp
    main/devices/test/FileOutputTest.cpp
    main/devices/test/InterfaceQueueOutputTest.cpp
    main/devices/test/PipeTest.cpp
    main/qt/test/MainWindowQtTest.cpp
    main/qt/test/dialogs/AboutBoxQtTest.cpp
    main/qt/test/dialogs/SCNDialogQtTest.cpp
    main/servicemanager/test/SystemdServiceManagerTest.cpp
    main/shell/src/Document.cpp
    main/shell/test/AppTest.cpp
    main/shell/test/DocumentTest.cpp
    main/shell/test/FanOutTest.cpp
    main/shell/test/MainFrameTest.cpp
    main/shell/test/ServiceHostTest.cpp
    main/shell/test/TrayTest.cpp
    main/shell/test/ViewTest.cpp
    main/wizard/src/VekaPrpAddPrp.cpp
    main/wizard/src/VekaPrpComplete.cpp
    main/wizard/src/VekaPrpDevice.cpp
    main/wizard/src/VekaPrpDevices.cpp
    main/wizard/src/VekaPrpExtDevices.cpp
    main/wizard/src/VekaPrpExtedStyle.cpp
    main/wizard/src/VekaPrpFile.cpp
    main/wizard/src/VekaPrpFileMult.cpp
    main/wizard/src/VekaPrpFileSngl.cpp
    main/wizard/src/VekaPrpFinish.cpp
    main/wizard/src/VekaPrpForm.cpp
    main/wizard/src/VekaPrpInterfaceQueue.cpp
    main/wizard/src/VekaPrpMitosaForms.cpp
    main/wizard/src/VekaPrpNamedPipe.cpp
    main/wizard/src/VekaPrpPassport.cpp
    main/wizard/src/VekaPrpPort.cpp
    main/wizard/src/VekaPrpPortCom.cpp
    main/wizard/src/VekaPrpQueue.cpp
    main/wizard/src/VekaPrpSystem.cpp
    main/wizard/src/VekaPrpVeka.cpp
    main/wizard/test/DemoStoreTest.cpp
    main/wizard/test/FilePagesTest.cpp
    main/wizard/test/HeadlessRunTest.cpp
    outside/keyrelay/test/RegManagerTest.cpp
    outside/spoolkit/test/SpoolkitTest.cpp
    platform/loop/src/ConnectionPoint.cpp
    platform/loop/src/EventLoop.cpp
    platform/store/src/Registry.cpp
    platform/test/ComRegistryTest.cpp
    platform/test/ConnectionPointTest.cpp
    platform/test/NamedPipeTest.cpp
    platform/test/RegistryTest.cpp
    platform/test/StoreBatchTest.cpp
    platform/test/StoreKeyTest.cpp
    ports/test/PtyPortTest.cpp
    providers/arlo/src/IdleTimer.cpp
    providers/quil/provider/src/NotificationMsg.cpp
    providers/quil/quil2sp/test/AdapterTest.cpp
    providers/quil/quil2sp/test/PoolTest.cpp
    providers/quil/quil2sp/test/ProviderTest.cpp
    providers/quil/quil2sp/test/RoadTest.cpp
    providers/quil/quil2sp/test/SessionTest.cpp
    providers/quil/quilsp/test/ConnectionLayerTest.cpp
    providers/zel/src/VorsSettings.cpp
    providers/zel/test/VorsTest.cpp
    session/src/FamilyStates.cpp
    session/src/QUILSessionState.cpp
    tests/integration/deviceroads/QueueRoadTest.cpp
    tests/integration/devkinds/SessionPrinterTest.cpp
    tests/integration/providerroads/test/ReconnectTest.cpp
    tests/integration/vekarun/test/ConfigurationSheetTest.cpp
    tests/integration/vekarun/test/HeadlessRunTest.cpp
    tests/integration/vekarun/test/StopRunTest.cpp
    tests/integration/vekarun/test/StoreRunTest.cpp
    tests/integration/vekarun/test/WindowRunTest.cpp
    tests/support/controls/test/PrinterControlTest.cpp
    uikit/qt/test/QtPageLayoutTest.cpp
    uikit/src/PrintSetup.cpp
)

# Marks the sources above in every folder of the build, since a source's properties belong to
# the folder whose targets compile it.
function(trevo_unity_own_compilation)
  if(NOT CMAKE_UNITY_BUILD)
    return()
  endif()
  set(folders ${CMAKE_SOURCE_DIR})
  set(pending ${CMAKE_SOURCE_DIR})
  while(pending)
    list(POP_FRONT pending folder)
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
    list(APPEND pending ${subfolders})
  endwhile()
  list(TRANSFORM TREVO_UNITY_OWN_COMPILATION PREPEND ${CMAKE_SOURCE_DIR}/ OUTPUT_VARIABLE sources)
  set_source_files_properties(${sources} DIRECTORY ${folders}
                              PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
