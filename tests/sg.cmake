# The real-drive backend (sysfs enumeration, outcome mapping, device notes) and recording.
if(TARGET orv_aspi_sg)
  orv_add_test(sg_backend_test SOURCES sg_sysfs_test.cpp sg_backend_test.cpp LIBS orv_aspi_sg)
  orv_add_test(sg_recording_test SOURCES sg_recording_test.cpp
               LIBS orv_aspi_recording orv_aspi_emulated orv_scsi)
endif()

# The program in the qemu-cd VM, through the Linux kernel's SCSI stack (about 25 s; label "vm";
# skipped when the rig is not there).
if(TARGET orvanta)
  set(_qoffscreen "")
  if(TARGET Qt6::QOffscreenIntegrationPlugin)
    set(_qoffscreen $<TARGET_FILE:Qt6::QOffscreenIntegrationPlugin>)
  endif()
  add_test(NAME SgVm.ReportOnEmulatedDrives
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/qemu/run-vm-test.sh $<TARGET_FILE:orvanta> ${_qoffscreen})
  set_tests_properties(SgVm.ReportOnEmulatedDrives PROPERTIES
                       SKIP_RETURN_CODE 77 TIMEOUT 600 RUN_SERIAL TRUE LABELS vm)
endif()
