add_library(orv_vcl STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Classes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Forms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Gauge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Graphics.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StdCtrls.cpp)
set_target_properties(orv_vcl PROPERTIES AUTOMOC ON)
target_include_directories(orv_vcl PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(orv_vcl PUBLIC orv_sysutils Qt6::Widgets)
