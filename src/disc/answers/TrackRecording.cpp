#include "disc/answers/TrackRecording.h"

TrackRecording DecodeTrackRecording(Answer bytes) {
  const Fields f = Fields::TwoByteLength(bytes);
  TrackRecording t;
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
