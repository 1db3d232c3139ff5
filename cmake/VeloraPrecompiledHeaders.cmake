# Precompiled headers for the Qt, standard and rx headers nearly every file includes.
#
# A handful of shared PCH targets, one per kind of target (Qt Core, Gui, Widgets, tests), are built
# once; every velora target reuses the one that matches what it links. All targets share -fPIC and
# the same options, and the Qt *_LIB defines that differ between them are not read by these headers,
# so GCC accepts the shared PCH. GCC turns a PCH down (-Winvalid-pch warns) when a define it was
# built with is missing, so each shared target links only what all its users have in common.
# Including this module defers velora_precompile_headers() to the end of the top-level
# CMakeLists.txt, so targets added anywhere are covered without a line of their own.

option(VELORA_PCH "Precompile the common Qt, standard and rx headers" ON)

set(_velora_pch_std <algorithm> <atomic> <chrono> <cmath> <deque> <functional> <map> <memory> <mutex>
    <optional> <string> <thread> <utility> <variant> <vector>)
set(_velora_pch_core ${_velora_pch_std} <rx/Rx.h> <QByteArray> <QCoreApplication> <QDir> <QEvent>
    <QFile> <QFileInfo> <QHash> <QJsonArray> <QJsonDocument> <QJsonObject> <QList> <QObject> <QPointF>
    <QPointer> <QRect> <QRectF> <QSet> <QSizeF> <QString> <QStringList> <QThread> <QUrl> <QVariant>
    <QVariantMap>)
set(_velora_pch_gui ${_velora_pch_core} <QColor> <QFont> <QGuiApplication> <QIcon> <QImage>
    <QMouseEvent> <QPainter> <QPainterPath> <QPixmap> <QScreen> <QWheelEvent>)
set(_velora_pch_widgets ${_velora_pch_gui} <QApplication> <QHBoxLayout> <QLabel> <QLineEdit> <QMenu>
    <QPushButton> <QVBoxLayout> <QWidget>)
set(_velora_pch_tests ${_velora_pch_widgets} <gtest/gtest.h> <rx/TestScheduler.h> <QTemporaryDir>)

# Targets below `dir`, recursively.
function(_velora_pch_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _velora_pch_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Every library whose usage requirements reach `target`: what it links, and what those pass on.
# Private links of libraries ($<LINK_ONLY:...>) pass on no defines, so they are left out.
function(_velora_pch_links target out)
  set(seen)
  get_target_property(queue ${target} LINK_LIBRARIES)
  while(queue)
    list(POP_FRONT queue current)
    string(REGEX REPLACE "::@.*$" "" current "${current}")
    if(current MATCHES "^\\$<" OR NOT TARGET "${current}" OR current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    get_target_property(aliased ${current} ALIASED_TARGET)
    if(aliased)
      list(APPEND queue ${aliased})
    endif()
    get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND queue ${interface})
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(velora_precompile_headers)
  if(NOT VELORA_PCH)
    return()
  endif()
  _velora_pch_targets(${CMAKE_SOURCE_DIR} targets)

  # ccache caches compiles that use a PCH only with this sloppiness, and hashes the PCH's
  # checksum file, which the PCH's own compile writes, rather than the whole PCH.
  set(launcher)
  set(pch_launcher)
  if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
    set(launcher env CCACHE_SLOPPINESS=pch_defines,time_macros CCACHE_PCH_EXTSUM=1
        ${CMAKE_CXX_COMPILER_LAUNCHER})
    set(pch_launcher ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/pch-launcher.sh ${launcher})
  endif()

  set(empty ${CMAKE_BINARY_DIR}/velora_pch/empty.cpp)
  file(CONFIGURE OUTPUT ${empty} CONTENT "")
  foreach(kind core gui widgets tests)
    add_library(velora_pch_${kind} OBJECT ${empty})
    set_target_properties(velora_pch_${kind} PROPERTIES AUTOMOC OFF)
    target_precompile_headers(velora_pch_${kind} PRIVATE ${_velora_pch_${kind}})
    if(pch_launcher)
      set_target_properties(velora_pch_${kind} PROPERTIES CXX_COMPILER_LAUNCHER "${pch_launcher}")
    endif()
  endforeach()
  target_link_libraries(velora_pch_core PRIVATE velora_rx Qt6::Core)
  target_link_libraries(velora_pch_gui PRIVATE velora_rx Qt6::Gui)
  target_link_libraries(velora_pch_widgets PRIVATE velora_rx Qt6::Widgets)
  target_link_libraries(velora_pch_tests PRIVATE velora_rx Qt6::Widgets GTest::gtest)

  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|STATIC_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$"
       OR target MATCHES "^velora_pch_")
      continue()
    endif()
    get_target_property(own ${target} PRECOMPILE_HEADERS)
    get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    if(own OR reused)
      continue()
    endif()
    _velora_pch_links(${target} links)
    if("GTest::gtest" IN_LIST links AND "Qt6::Widgets" IN_LIST links)
      set(kind tests)
    elseif("Qt6::Widgets" IN_LIST links)
      set(kind widgets)
    elseif("Qt6::Gui" IN_LIST links)
      set(kind gui)
    elseif("Qt6::Core" IN_LIST links)
      set(kind core)
    else()
      continue()  # the Qt-free core (rx, dispatch) compiles quickly without
    endif()
    target_precompile_headers(${target} REUSE_FROM velora_pch_${kind})
    if(launcher)
      set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${launcher}")
    endif()
  endforeach()
endfunction()

cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL velora_precompile_headers)
