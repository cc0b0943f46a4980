# The real-drive backend (Linux SCSI generic) with its sysfs enumeration, and recording.
add_library(orv_aspi_sg STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Sysfs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SgPassThrough.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SgOutcome.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SgBackend.cpp)
target_link_libraries(orv_aspi_sg PUBLIC orv_aspi)
target_link_libraries(orv_aspi_system PUBLIC orv_aspi_sg)

# Recording a run as an emulated-bus profile.
add_library(orv_aspi_recording STATIC ${CMAKE_CURRENT_LIST_DIR}/Recording.cpp)
target_link_libraries(orv_aspi_recording PUBLIC orv_aspi orv_aspi_emulated)
