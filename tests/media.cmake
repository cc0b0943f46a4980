# The media layer: decoders and the manufacturer table; the routines, the inspection sequence and
# the sample profiles on the emulated bus.
orv_add_test(media_decoders_test SOURCES media_decoders_test.cpp media_manufacturer_test.cpp
             LIBS orv_media)
if(TARGET orv_aspi_emulated)
  orv_add_test(media_routines_test SOURCES media_routines_test.cpp media_profiles_test.cpp
               LIBS orv_media orv_aspi_emulated)
endif()
