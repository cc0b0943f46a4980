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
  t.sessionNumber = f.HighLow(33, 3);
  t.damage = f.Bit(5, 5);
  t.copy = f.Bit(5, 4);
  t.trackMode = f.BitsOf(5, 3, 0);
  t.reservedTrack = f.Bit(6, 7);
  t.packet = f.Bit(6, 5);
  t.fixedPacket = f.Bit(6, 4);
  t.dataMode = f.BitsOf(6, 3, 0);
  t.fixedPacketSize = f.Number(20, 4);
  if (f.Bit(7, 1).value_or(false)) t.lastRecordedAddress = f.Number(28, 4);
  return t;
}
