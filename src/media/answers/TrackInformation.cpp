#include "media/answers/TrackInformation.h"

TrackInformation DecodeTrackInformation(Answer bytes) {
  const Fields f = Fields::TwoByteLength(bytes);
  TrackInformation t;
  // The number's high byte came with MMC-3; a shorter structure has the low byte alone.
  t.trackNumber = f.HighLow(32, 2);
  t.blank = f.Bit(6, 6);
  t.trackStart = f.Number(8, 4);
  t.nextWritableValid = f.Bit(7, 0);
  if (t.nextWritableValid.value_or(false)) t.nextWritableAddress = f.Number(12, 4);
  t.freeBlocks = f.Number(16, 4);
  t.trackSize = f.Number(24, 4);
  return t;
}
