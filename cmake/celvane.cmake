# celvane_add_test(<area> SOURCES ... LIBS ... [LABELS ...] [ENV ...])
# One QtTest executable per area, run offscreen by CTest.
function(celvane_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV;WRAPPER" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt5::Test ${T_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
  celvane_precompile(${name})
  # WRAPPER: a command that runs the test inside it, such as a private session bus.
  if(T_WRAPPER)
    add_test(NAME ${name} COMMAND ${T_WRAPPER} $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES
    LABELS "${T_LABELS}"
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp;${T_ENV}")
  # Run as root, pg_virtualenv names every throwaway cluster "regress" and refuses a second one at a time.
  if(T_WRAPPER MATCHES "pg-run\\.sh")
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK pg_virtualenv)
  endif()
endfunction()

# Precompiled Qt headers. Every target handed to celvane_precompile() reuses one header built once per kind of
# target (core, widgets, and for tests the QtTest variant matching the Qt modules it links), since QtTest's
# headers change with QT_GUI_LIB, QT_WIDGETS_LIB and QT_NETWORK_LIB. On by default only with clang: g++'s
# precompiled headers (100-140 MB each) cost about as much system time to load in every file as they save in
# parsing, while clang's halve the build. Builds without them check that each file includes what it uses.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(_celvane_pch_default ON)
else()
  set(_celvane_pch_default OFF)
endif()
option(CELVANE_PCH "Precompile the common Qt headers" ${_celvane_pch_default})

set(CELVANE_PCH_CORE_HEADERS
  <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QByteArray> <QtCore/QList> <QtCore/QVector>
  <QtCore/QMap> <QtCore/QHash> <QtCore/QVariant> <QtCore/QDebug> <QtCore/QLoggingCategory> <QtCore/QTimer>
  <QtCore/QElapsedTimer> <QtCore/QPointer> <QtCore/QCoreApplication> <QtCore/QFile> <QtCore/QFileInfo>
  <QtCore/QDir> <QtCore/QDateTime> <QtCore/QIODevice> <QtCore/QJsonObject> <QtCore/QJsonArray>
  <QtCore/QJsonDocument> <QtCore/QThread> <QtCore/QMutex> <QtCore/QTextCodec> <QtCore/QtEndian>
  <functional> <memory> <vector>)
set(CELVANE_PCH_WIDGETS_HEADERS
  <QtGui/QColor> <QtGui/QFont> <QtGui/QIcon> <QtGui/QPainter> <QtGui/QPixmap>
  <QtWidgets/QApplication> <QtWidgets/QWidget> <QtWidgets/QAction> <QtWidgets/QLabel> <QtWidgets/QPushButton>
  <QtWidgets/QToolButton> <QtWidgets/QLineEdit> <QtWidgets/QSpinBox> <QtWidgets/QBoxLayout> <QtWidgets/QGridLayout>
  <QtWidgets/QFormLayout> <QtWidgets/QGroupBox> <QtWidgets/QFrame> <QtWidgets/QTreeWidget> <QtWidgets/QHeaderView>
  <QtWidgets/QMessageBox> <QtWidgets/QSplitter> <QtWidgets/QStackedWidget> <QtWidgets/QTabWidget>
  <QtWidgets/QScrollBar>)
set(CELVANE_PCH_TEST_HEADERS <QtTest/QTest> <QtTest/QSignalSpy>)

# celvane_precompile(<target>...): the targets get the precompiled headers of their kind once all targets exist
# (celvane_apply_precompiled_headers, called at the end of the top-level CMakeLists.txt).
function(celvane_precompile)
  if(CELVANE_PCH)
    set_property(GLOBAL APPEND PROPERTY CELVANE_PCH_TARGETS ${ARGN})
  endif()
endfunction()

# Qt modules (Core, Gui, ...) whose compile definitions reach <target>: its own link libraries and, through
# them, their public ones. Link-only entries pass no definitions and are left out.
function(_celvane_qt_modules target out)
  set(_seen)
  set(_modules)
  get_target_property(_queue ${target} LINK_LIBRARIES)
  if(NOT _queue)
    set(_queue)
  endif()
  while(_queue)
    list(POP_FRONT _queue _lib)
    string(REGEX REPLACE "::@\\(.*\\)$" "" _lib "${_lib}")
    if(_lib MATCHES "^\\$<" OR _lib MATCHES "^::@" OR NOT TARGET ${_lib} OR _lib IN_LIST _seen)
      continue()
    endif()
    list(APPEND _seen ${_lib})
    get_target_property(_aliased ${_lib} ALIASED_TARGET)
    if(_aliased)
      set(_lib ${_aliased})
    endif()
    if(_lib MATCHES "^Qt5::(.+)$")
      list(APPEND _modules ${CMAKE_MATCH_1})
    endif()
    get_target_property(_next ${_lib} INTERFACE_LINK_LIBRARIES)
    if(_next)
      list(APPEND _queue ${_next})
    endif()
  endwhile()
  set(${out} ${_modules} PARENT_SCOPE)
endfunction()

# The target that builds the precompiled header for one kind; the others reuse its result.
function(_celvane_pch_target kind modules headers options)
  set(_target celvane_pch_${kind})
  if(TARGET ${_target})
    return()
  endif()
  set(_source ${CMAKE_BINARY_DIR}/celvane_pch/${kind}.cpp)
  file(CONFIGURE OUTPUT ${_source} CONTENT "// Only carries the precompiled header.\n")
  add_library(${_target} STATIC ${_source})
  set_target_properties(${_target} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF COMPILE_OPTIONS "${options}")
  list(TRANSFORM modules PREPEND Qt5::)
  target_link_libraries(${_target} PRIVATE ${modules})
  target_precompile_headers(${_target} PRIVATE ${headers})
endfunction()

# Loading the header costs more than compiling the empty file AUTOMOC makes when no listed header declares a
# QObject (tests include their own .moc files instead).
function(_celvane_skip_empty_moc_pch target)
  get_target_property(_automoc ${target} AUTOMOC)
  if(NOT _automoc)
    return()
  endif()
  get_target_property(_sources ${target} SOURCES)
  get_target_property(_source_dir ${target} SOURCE_DIR)
  foreach(_source IN LISTS _sources)
    if(_source MATCHES "\\.h$")
      get_filename_component(_path ${_source} ABSOLUTE BASE_DIR ${_source_dir})
      file(STRINGS ${_path} _declares REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
      if(_declares)
        return()
      endif()
    endif()
  endforeach()
  get_target_property(_binary_dir ${target} BINARY_DIR)
  set_source_files_properties(${_binary_dir}/${target}_autogen/mocs_compilation.cpp TARGET_DIRECTORY ${target}
    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

function(celvane_apply_precompiled_headers)
  get_property(_targets GLOBAL PROPERTY CELVANE_PCH_TARGETS)
  get_directory_property(_common_options DIRECTORY ${CMAKE_SOURCE_DIR} COMPILE_OPTIONS)
  foreach(_target IN LISTS _targets)
    # clang refuses a header precompiled with other options (the fuzzers' -fsanitize=fuzzer), so targets with
    # options of their own share a header only with targets having the same.
    get_target_property(_options ${_target} COMPILE_OPTIONS)
    if(NOT _options)
      set(_options "")
    endif()
    set(_options_kind "")
    if(NOT "${_options}" STREQUAL "${_common_options}")
      string(MD5 _hash "${_options}")
      string(SUBSTRING ${_hash} 0 8 _hash)
      set(_options_kind _${_hash})
    endif()
    _celvane_qt_modules(${_target} _modules)
    if(NOT Core IN_LIST _modules)
      continue()
    endif()
    set(_headers ${CELVANE_PCH_CORE_HEADERS})
    set(_kind core)
    set(_pch_modules Core)
    if(Widgets IN_LIST _modules)
      list(APPEND _headers ${CELVANE_PCH_WIDGETS_HEADERS})
      set(_kind widgets)
      list(APPEND _pch_modules Gui Widgets)
    endif()
    if(Test IN_LIST _modules)
      list(APPEND _headers ${CELVANE_PCH_TEST_HEADERS})
      string(APPEND _kind _test)
      list(APPEND _pch_modules Test)
      # What QtTest declares depends on these three.
      foreach(_module Gui Network)
        if(_module IN_LIST _modules AND NOT _module IN_LIST _pch_modules)
          string(TOLOWER ${_module} _suffix)
          string(APPEND _kind _${_suffix})
          list(APPEND _pch_modules ${_module})
        endif()
      endforeach()
    endif()
    string(APPEND _kind ${_options_kind})
    _celvane_pch_target(${_kind} "${_pch_modules}" "${_headers}" "${_options}")
    target_precompile_headers(${_target} REUSE_FROM celvane_pch_${_kind})
    _celvane_skip_empty_moc_pch(${_target})
  endforeach()
endfunction()
