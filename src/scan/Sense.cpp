#include "scan/Sense.h"

#include <cstdio>

namespace scan {
namespace {

struct Words {
  std::uint8_t asc;
  int ascq;  // -1: any
  const char* text;
};

// The codes of SPC and MMC that reads of a disc end with.
constexpr Words kWords[] = {
    {0x02, 0x00, "no seek complete"},
    {0x04, 0x00, "logical unit not ready, cause not reportable"},
    {0x04, 0x01, "logical unit is in process of becoming ready"},
    {0x04, 0x02, "logical unit not ready, initializing command required"},
    {0x04, 0x07, "logical unit not ready, operation in progress"},
    {0x04, 0x08, "logical unit not ready, long write in progress"},
    {0x06, 0x00, "no reference position found"},
    {0x09, 0x00, "track following error"},
    {0x09, 0x01, "tracking servo failure"},
    {0x09, 0x02, "focus servo failure"},
    {0x09, 0x03, "spindle servo failure"},
    {0x11, 0x00, "unrecovered read error"},
    {0x11, 0x01, "read retries exhausted"},
    {0x11, 0x02, "error too long to correct"},
    {0x11, 0x05, "L-EC uncorrectable error"},
    {0x11, 0x06, "CIRC unrecovered error"},
    {0x11, 0x0F, "error reading UPC/EAN number"},
    {0x11, 0x10, "error reading ISRC number"},
    {0x15, 0x00, "random positioning error"},
    {0x15, 0x01, "mechanical positioning error"},
    {0x15, 0x02, "positioning error detected by read of medium"},
    {0x21, 0x00, "logical block address out of range"},
    {0x21, 0x02, "invalid address for write"},
    {0x24, 0x00, "invalid field in CDB"},
    {0x28, 0x00, "not ready to ready change, medium may have changed"},
    {0x29, -1, "power on, reset, or bus device reset occurred"},
    {0x30, 0x00, "incompatible medium installed"},
    {0x30, 0x01, "cannot read medium, unknown format"},
    {0x30, 0x02, "cannot read medium, incompatible format"},
    {0x31, 0x00, "medium format corrupted"},
    {0x3A, -1, "medium not present"},
    {0x3E, 0x02, "timeout on logical unit"},
    {0x44, 0x00, "internal target failure"},
    {0x57, 0x00, "unable to recover table-of-contents"},
    {0x64, 0x00, "illegal mode for this track"},
    {0x64, 0x01, "invalid packet size"},
    {0x6F, 0x00, "copy protection key exchange failure, authentication failure"},
    {0x6F, 0x03, "read of scrambled sector without authentication"},
    {0x73, 0x00, "CD control error"},
};

}  // namespace

std::string SenseWords(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq) {
  for (const Words& w : kWords)
    if (w.asc == asc && (w.ascq == ascq || w.ascq < 0)) return w.text;
  char text[48];
  std::snprintf(text, sizeof text, "sense key %X, ASC %02Xh, ASCQ %02Xh", key & 0x0F, asc, ascq);
  return text;
}

std::string SenseCode(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq) {
  char text[16];
  std::snprintf(text, sizeof text, "%X/%02X/%02X", key & 0x0F, asc, ascq);
  return text;
}

}  // namespace scan
