# The real-drive backend (sysfs enumeration, outcome mapping, device notes) and recording.
if(TARGET orv_aspi_sg)
  orv_add_test(sg_backend_test SOURCES sg_sysfs_test.cpp sg_backend_test.cpp LIBS orv_aspi_sg)
  orv_add_test(sg_recording_test SOURCES sg_recording_test.cpp
               LIBS orv_aspi_recording orv_aspi_emulated orv_scsi)
endif()
