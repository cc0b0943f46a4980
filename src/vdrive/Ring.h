// The command ring of a TCMU device (the kernel's target_core_user backstore), as mapped from its
// uio device: the mailbox at offset 0, the ring of command entries at the mailbox's cmdr_off, and
// the data area beyond it. The kernel appends entries and moves cmd_head; the handler answers each
// entry in place and moves cmd_tail. Nothing here touches a device: the map is any memory laid
// out as the kernel lays it, so the tests build one themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace vdrive {

// One SCSI command taken from the ring.
struct RingCommand {
  std::span<const std::uint8_t> cdb;
  std::vector<std::uint8_t> dataOut;  // the data buffer's bytes, gathered from its iovecs
  std::size_t dataLength = 0;         // the data buffer's size: the initiator's transfer length
};

// The answer to one command.
struct RingAnswer {
  std::uint8_t scsiStatus = 0;       // SAM status: 0 GOOD, 2 CHECK CONDITION, ...
  std::vector<std::uint8_t> sense;   // fixed format, with CHECK CONDITION
  std::vector<std::uint8_t> dataIn;  // data for the initiator; fewer bytes than dataLength
                                     // are reported as a short transfer
  bool dataInCommand = true;         // false for commands that send data (or none): their
                                     // transfer is never reported short
};

using CommandHandler = std::function<RingAnswer(const RingCommand&)>;

// What ServiceRing did.
struct RingPass {
  std::size_t commands = 0;  // command entries answered
  std::size_t skipped = 0;   // padding and entries of unknown kinds (flagged back as unknown)
  bool broken = false;       // the mailbox or an entry lies outside the map: stopped there
};

// Answers every entry between cmd_tail and cmd_head, in order, and moves cmd_tail past them.
// A command whose CDB or data buffer lies outside the map is answered with CHECK CONDITION,
// HARDWARE ERROR (the handler is not called). The caller tells the kernel afterwards (a write
// to the uio device) when anything was answered.
RingPass ServiceRing(std::span<std::uint8_t> map, const CommandHandler& handler);

}  // namespace vdrive
