# Boundaries between modules that the build checks once every folder has been added
# (trevo_check_boundaries(), at the end of the top folder):
#
# - Every library or target a target links by plain name is one the build defines: a missing
#   module is a configure error, never a silently dropped target or test.
# - Every target has a layer (the table below), and links nothing of a higher layer: dependencies
#   point down, from the tools and tests through the main program, the loaded modules and the
#   libraries to the outside stand-ins and the platform. A target names no other module's src/
#   folder in its include path, nor compiles another module's src/ sources: what a module offers
#   others is its include/ folder and its library.
# - Each public header compiles on its own: for every library of the project, one translation
#   unit per header under its include/ folder, including just that header (twice, for its
#   guard), built with what the library offers its users and nothing more. A header that
#   leans on an include it does not make, or on a module its library does not link publicly,
#   fails. The units build as part of the default target when TREVO_HEADER_CHECK is on (the
#   ci preset), and always through the target header_check. With TREVO_HEADER_CHECK set to
#   CHANGED, the default target builds only the units of the headers TREVO_HEADER_CHECK_FILES
#   names (paths from the top folder: the gate passes those changed since its base).

function(_trevo_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    _trevo_targets_below(${sub} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(_trevo_check_links targets)
  foreach(target ${targets})
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(links ${target} ${property})
      if(NOT links)
        continue()
      endif()
      foreach(link ${links})
        if(link MATCHES "^[A-Za-z_][A-Za-z0-9_]*$" AND NOT TARGET ${link}
           AND NOT link IN_LIST CMAKE_DL_LIBS)
          message(FATAL_ERROR "${target} links ${link}, which no folder of the build defines")
        endif()
      endforeach()
    endforeach()
  endforeach()
endfunction()

function(_trevo_check_headers targets)
  if(TREVO_HEADER_CHECK STREQUAL "CHANGED")
    add_custom_target(header_check)
  elseif(TREVO_HEADER_CHECK)
    add_custom_target(header_check ALL)
  else()
    add_custom_target(header_check)
  endif()
  set(seen)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "LIBRARY$")
      continue()
    endif()
    get_target_property(dirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
    if(NOT dirs)
      continue()
    endif()
    set(units)
    set(changed)
    foreach(dir ${dirs})
      _trevo_relative_to_top("${dir}" relative)
      if(NOT relative MATCHES "include$" OR dir IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${dir})
      file(GLOB_RECURSE headers RELATIVE ${dir} CONFIGURE_DEPENDS ${dir}/*.h)
      foreach(header ${headers})
        string(MAKE_C_IDENTIFIER ${header} stem)
        set(unit ${CMAKE_BINARY_DIR}/header_check/${target}/${stem}.cpp)
        set(text "#include \"${header}\"\n#include \"${header}\"\n")
        if(EXISTS ${unit})
          file(READ ${unit} old)
        else()
          set(old "")
        endif()
        if(NOT old STREQUAL text)
          file(WRITE ${unit} ${text})
        endif()
        list(APPEND units ${unit})
        file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${dir}/${header})
        if(path IN_LIST TREVO_HEADER_CHECK_FILES)
          list(APPEND changed ${unit})
        endif()
      endforeach()
    endforeach()
    if(NOT units)
      continue()
    endif()
    _trevo_header_units(headercheck_${target} ${target} "${type}" "${dirs}" "${units}")
    add_dependencies(header_check headercheck_${target})
    if(TREVO_HEADER_CHECK STREQUAL "CHANGED" AND changed)
      _trevo_header_units(headerchanged_${target} ${target} "${type}" "${dirs}" "${changed}")
      set_target_properties(headerchanged_${target} PROPERTIES EXCLUDE_FROM_ALL OFF)
    endif()
  endforeach()
endfunction()

# The object library `check` of the header units of `target`, built with what the target
# offers its users.
function(_trevo_header_units check target type dirs units)
  add_library(${check} OBJECT EXCLUDE_FROM_ALL ${units})
  # Each header alone: never in a batch with another.
  set_target_properties(${check} PROPERTIES UNITY_BUILD OFF)
  if(type STREQUAL "MODULE_LIBRARY")
    # A loaded module cannot be linked: its users see its include folder and what it links.
    get_target_property(links ${target} LINK_LIBRARIES)
    target_include_directories(${check} PRIVATE ${dirs})
    if(links)
      target_link_libraries(${check} PRIVATE ${links})
    endif()
  else()
    target_link_libraries(${check} PRIVATE ${target})
  endif()
  trevo_warnings(${check})
endfunction()

# The layers, lowest first. A target may link targets of its own layer and of the layers below.
set(TREVO_LAYERS platform outside libraries modules program tools)

# Which layer each target belongs to. A target defined under tests/, tools/ or bench/, or in a
# folder named test, and every unit test program (named *_test) is of the layer "tools"
# (tools, tests, benchmarks) without a row; every other target needs a row here, or the
# configure fails.
set(TREVO_LAYER_platform
    # our layer in place of the system, and the only code that includes its headers
    trevo_platform trevo_spooler trevo_cups trevo_textpage trevo_ebcdic)
set(TREVO_LAYER_outside
    # the stand-ins for the outside libraries
    trevo_brxapicfg trevo_brxconn brx_slots trevo_buildstamp formjet_wire Formjet trevo_kdcomm
    kdm32nt trevo_keyrelay trevo_ldapbind trevo_logger trevo_notify trevo_spoolkit trevo_winmon)
set(TREVO_LAYER_libraries
    # ports
    Lineserv
    # session
    Session SessionDriverAbi session_info trevo_toolkit_hidden
    # uikit
    trevo_uikit trevo_uikit_qt)
set(TREVO_LAYER_modules
    # providers
    brx_provider_api brx_provider_common brx_route_dlg brx_frontend_code brx_transport quil_wire
    quil_provider quilsp_core QUILSP quil2sp_core QUIL2SP arlo_core ARLO zel_core ZELSP
    # driver
    quildrv_core QUILDRV
    # host control
    hostcontrol_core BRXAPI
    # status relay
    statusrelay_abi statusrelay_core VekaUtil linkpacket
    # device-manager client
    kdapi_decode kdapi)
set(TREVO_LAYER_program
    # the main program and its window module
    veka veka_app veka_core veka_devices veka_shell veka_window_model veka_servicemanager
    veka_res veka_wizard veka_qt VekaWindow)
set(TREVO_LAYER_tools
    # test helpers kept beside the code they stand in for, and the tests' precompiled header
    veka_res_at_start FakeRelay_full FakeRelay_partial ToolkitProbeA ToolkitProbeB
    trevo_test_pch)

# Modules cut into ordered parts (cmake/PartOrder.cmake): each row lists a module's part
# folders, lowest first; a file of a part includes no header of a later part.
set(TREVO_PART_MODULES platform hostdriver)
set(TREVO_PARTS_platform platform/base platform/waits platform/store
    platform/process platform/loop platform/io)
set(TREVO_PARTS_hostdriver hostdriver/sockets hostdriver/sessions hostdriver/hostlist
    hostdriver/frontends hostdriver/setup)

# Edges still to be mended, each with its reason; the check lets exactly these through.
set(TREVO_BOUNDARY_EXCEPTIONS)

# The layer of a target, or "" when it has none.
function(_trevo_layer_of target out)
  foreach(layer ${TREVO_LAYERS})
    if(target IN_LIST TREVO_LAYER_${layer})
      set(${out} ${layer} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  get_target_property(dir ${target} SOURCE_DIR)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${dir})
  if(folder MATCHES "^(tests|tools|bench)(/|$)" OR folder MATCHES "(^|/)test(/|$)"
     OR target MATCHES "_test$")
    set(${out} tools PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# Whether `path` is inside the folder `dir` (or is it).
function(_trevo_path_within path dir out)
  string(FIND "${path}/" "${dir}/" at)
  if(at EQUAL 0)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# `path` (absolute) relative to the top folder ("" for the top folder itself), or
# "<outside>" when it lies elsewhere. Paths are judged by what they hold below the top
# folder only: the folders above it (a checkout in ~/src, or under a name with a blank or a
# character that a regular expression would read) say nothing of the project.
function(_trevo_relative_to_top path out)
  set(${out} "<outside>" PARENT_SCOPE)
  if(NOT IS_ABSOLUTE "${path}")
    return()
  endif()
  cmake_path(NORMAL_PATH path)
  _trevo_path_within("${path}" "${PROJECT_SOURCE_DIR}" inside)
  if(inside)
    file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${path}")
    set(${out} "${relative}" PARENT_SCOPE)
  endif()
endfunction()

# A src/ folder of the project that `path` is in or names, outside the target's own folder;
# "" when none.
function(_trevo_foreign_src target path out)
  set(${out} "" PARENT_SCOPE)
  _trevo_relative_to_top("${path}" relative)
  if(NOT relative MATCHES "^(.*/)?src(/|$)")
    return()
  endif()
  string(REGEX REPLACE "(^|/)src(/.*)?$" "" module "${relative}")
  if(module STREQUAL "")
    set(module "${PROJECT_SOURCE_DIR}")
  else()
    set(module "${PROJECT_SOURCE_DIR}/${module}")
  endif()
  get_target_property(dir ${target} SOURCE_DIR)
  _trevo_path_within("${module}" "${dir}" own)
  if(NOT own)
    set(${out} "${module}/src" PARENT_SCOPE)
  endif()
endfunction()

# The targets of the project that `target` links or takes objects from.
function(_trevo_linked_targets target out)
  set(names)
  foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES SOURCES)
    get_target_property(values ${target} ${property})
    if(NOT values)
      continue()
    endif()
    foreach(value ${values})
      if(value MATCHES "^\\$<(LINK_ONLY|TARGET_OBJECTS):([A-Za-z0-9_]+)>$")
        list(APPEND names ${CMAKE_MATCH_2})
      elseif(NOT property STREQUAL "SOURCES" AND value MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
        list(APPEND names ${value})
      endif()
    endforeach()
  endforeach()
  set(linked)
  foreach(name ${names})
    if(TARGET ${name})
      get_target_property(imported ${name} IMPORTED)
      if(NOT imported)
        list(APPEND linked ${name})
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES linked)
  set(${out} ${linked} PARENT_SCOPE)
endfunction()

function(trevo_check_layers targets)
  set(errors)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "UTILITY")
      continue()
    endif()
    _trevo_layer_of(${target} layer)
    if(NOT layer)
      list(APPEND errors "${target} has no layer: give it a row in cmake/Boundaries.cmake")
      continue()
    endif()
    list(FIND TREVO_LAYERS ${layer} rank)
    _trevo_linked_targets(${target} linked)
    foreach(link ${linked})
      _trevo_layer_of(${link} link_layer)
      list(FIND TREVO_LAYERS "${link_layer}" link_rank)
      if(link_rank GREATER rank)
        list(APPEND errors
             "${target} (layer ${layer}) links ${link} of the higher layer ${link_layer}")
      endif()
    endforeach()
    if(target IN_LIST TREVO_BOUNDARY_EXCEPTIONS)
      continue()
    endif()
    get_target_property(dir ${target} SOURCE_DIR)
    foreach(property INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES SOURCES)
      get_target_property(values ${target} ${property})
      if(NOT values)
        continue()
      endif()
      foreach(value ${values})
        if(property STREQUAL "SOURCES" AND NOT IS_ABSOLUTE "${value}")
          set(value "${dir}/${value}")
        endif()
        _trevo_foreign_src(${target} "${value}" foreign)
        if(foreign AND property STREQUAL "SOURCES")
          list(APPEND errors "${target} compiles ${value}, a source of another module")
        elseif(foreign)
          list(APPEND errors "${target} names ${foreign}, another module's src/, in ${property}")
        endif()
      endforeach()
    endforeach()
  endforeach()
  if(errors)
    list(JOIN errors "\n  " text)
    message(FATAL_ERROR "Layer check:\n  ${text}")
  endif()
endfunction()

function(trevo_check_boundaries)
  _trevo_targets_below(${PROJECT_SOURCE_DIR} targets)
  _trevo_check_links("${targets}")
  trevo_check_layers("${targets}")
  _trevo_check_headers("${targets}")
  trevo_check_part_order()
endfunction()
